/*
 * Exercises the main window and the alert windows it builds, on a session manager made from an
 * offline environment, by setting widgets directly and sending Qt events to them. A test usually
 * writes the configuration text first and constructs the form afterwards, because the form takes
 * its title, window list and options from that text. What should outlast a form goes through the
 * settings store: a test seeds the store before construction, or closes the form and reads the
 * store back, sometimes through a second form. The session manager belongs to the fixture and
 * outlives the forms, so categories gathered under one form are still there for the next in the
 * same test.
 */
#include "MainWindow.h"
#include "AlertGrid.h"
#include "AlertWindowKind.h"
#include "AlertWindowUnit.h"
#include "DebugLogRecorder.h"
#include "EventLoop.h"
#include "Journal.h"
#include "MainConnectionUnit.h"
#include "ModalDialogDriver.h"
#include "OfflineSession.h"
#include "PlacementStore.h"
#include "PlatformSignals.h"
#include "TemporaryConfigHome.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTextDocument>

#include <csignal>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Opens the store directly, so a test can seed or read keys without a form. Tests that write do so
// in a block of their own, because QSettings writes pending changes out when it is destroyed.
QSettings StoredSettings()
{
    // QSettings can be neither copied nor moved. Returning the unnamed temporary works because
    // C++17 builds it straight in the caller's variable; giving it a name first would not compile.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane"),
        QStringLiteral("Ravelle Alerts"));
}

// Three windows on different placement sections (one with a suffix).
const QByteArray ThreeWindows = "[General]\n"
                                "window count=3\n"
                                "[Alert Window 0]\nsubscription=A\ntitle=Alpha\n"
                                "[Alert Window 1]\nsubscription=B\nsuffix=-2\ntitle=Beta\ndisplay=symbol\n"
                                "[Alert Window 2]\nsubscription=C\ntitle=Gamma\ndisplay=pointslist\n";

// Forms are locals of the test bodies, so they are destroyed before the fixture and the reference
// they hold to m_connection stays valid for their whole life.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp() asks the placement store for its location.
    static void SetUpTestSuite() { TemporaryConfigHome::Use(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.IsValid());
        // Where the store is a file, removing it keeps a user name or geometry saved by one test
        // out of the next one's form. The result is ignored because there may be no file yet.
        QFile::remove(TPlacementStore().Location());
    }

    // ASSERT_TRUE needs a function that returns void, and it leaves only this helper: a failed
    // write marks the test as failed, but the calling test carries on.
    void WriteIni(const QByteArray& text) const { ASSERT_TRUE(m_dir.WriteIni(text)); }

    // Everything the settings store holds: the file on Linux; on Windows,
    // where the store is the registry, every key and value in it.
    static QByteArray SettingsFileContents()
    {
#ifdef Q_OS_WIN
        QSettings stored = StoredSettings();
        QByteArray all;
        for (const QString& key : stored.allKeys())
            all += key.toUtf8() + '=' + stored.value(key).toString().toUtf8() + '\n';
        return all;
#else
        QFile file(TPlacementStore().Location());
        // An absent or unreadable file gives an empty array, not a failure, so a caller has to
        // check for that itself.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
#endif
    }

    TMainConnection m_connection { OfflineSessionEnvironment() };

private:
    TemporaryWorkingDir m_dir;
};

TEST_F(MainWindowTest, StartsWithoutConfigurationFile)
{
    TMainForm form(m_connection);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Trading Alerts 1.1.24"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Trading Alerts 1.1.24"));
    // A display name set on the application would be appended to the caption
    // of every other window: it stays unset.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_TRUE(form.AlertWindows().empty());
    EXPECT_EQ(form.AlertWindowsListBox->count(), 0);
    EXPECT_TRUE(form.QuickStrikeExcludeButton->isHidden());
    EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Connection);
}

TEST_F(MainWindowTest, TitleComesFromConfiguration)
{
    // The section and key are in another letter case than usual and the value has blanks around
    // it. The expected caption shows that the lookup ignores case and that the value is trimmed
    // before the version is added: an untrimmed one would leave two spaces before 1.1.24.
    WriteIni("[general]\nTITLE = Morning Scan \n");
    TMainForm form(m_connection);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Morning Scan 1.1.24"));
}

TEST_F(MainWindowTest, WindowCountDecidesWhichSectionsBecomeWindows)
{
    // All four sections are present in every case, so the number of windows can only follow from
    // the count: with 3, W0 to W2 appear and W3 does not. A negative, non-numeric or empty count
    // gives no windows at all.
    const QByteArray sections = "[Alert Window 0]\nsubscription=S0\ntitle=W0\n"
                                "[Alert Window 1]\nsubscription=S1\ntitle=W1\n"
                                "[Alert Window 2]\nsubscription=S2\ntitle=W2\n"
                                "[Alert Window 3]\nsubscription=S3\ntitle=W3\n";
    const struct {
        const char* count;
        QStringList titles;
    } cases[] = {
        { "3", { QStringLiteral("W0"), QStringLiteral("W1"), QStringLiteral("W2") } },
        { "-2", {} },
        { "abc", {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        WriteIni("[General]\nwindow count=" + QByteArray(c.count) + "\n" + sections);
        TMainForm form(m_connection);
        QStringList titles;
        QStringList listed;
        for (const TAlertForm* window : form.AlertWindows()) {
            titles.append(window->windowTitle());
            // Nothing in the store marks these windows as visible, so construction leaves them
            // hidden.
            EXPECT_TRUE(window->isHidden());
        }
        for (int row = 0; row < form.AlertWindowsListBox->count(); ++row)
            listed.append(form.AlertWindowsListBox->item(row)->text());
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(listed, c.titles);
    }
    // The forms are gone, but the session manager keeps what they added: S0 to S2 come from the
    // first case, as the other three made no windows. S3 shows that a section past the count is
    // not subscribed to either.
    const TSortedStringSet& categories = m_connection.Categories();
    EXPECT_TRUE(categories.Contains("S0") && categories.Contains("S1") && categories.Contains("S2"));
    EXPECT_FALSE(categories.Contains("S3"));
}

TEST_F(MainWindowTest, ExcludeButtonShownOnlyForExactlyOne)
{
    // The value is compared as trimmed text, not as a number or a truth word: " 1 " shows the
    // button, while "01" does not.
    const struct {
        const char* value;
        bool shown;
    } cases[] = { { "1", true }, { " 1 ", true }, { "yes", false }, { "true", false }, { "01", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WriteIni("[General]\nexclude list=" + QByteArray(c.value) + "\n");
        TMainForm form(m_connection);
        // The form is never shown here, so isVisible() would be false in every case. isHidden()
        // tells the button's own state, whatever its parent's.
        EXPECT_EQ(!form.QuickStrikeExcludeButton->isHidden(), c.shown);
    }
}

TEST_F(MainWindowTest, DoubleClickShowsTheSelectedWindow)
{
    WriteIni(ThreeWindows);
    TMainForm form(m_connection);
    TAlertForm* first = form.AlertWindows()[0];
    TAlertForm* second = form.AlertWindows()[1];

    // No row has been made current yet, so the handler has nothing to show and must cope with
    // that.
    form.AlertWindowsListBoxDblClick();
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second->isHidden());

    form.AlertWindowsListBox->setCurrentRow(1);
    form.AlertWindowsListBoxDblClick();
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second->isVisible());

    // A minimised window comes back in the normal state.
    first->setWindowState(Qt::WindowMinimized);
    first->show();
    form.AlertWindowsListBox->setCurrentRow(0);
    form.AlertWindowsListBoxDblClick();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isMinimized());

    // The real mouse gesture on the list reaches the same handler.
    TAlertForm* third = form.AlertWindows()[2];
    form.show();
    form.PageControl1->setCurrentWidget(form.Windows);
    ASSERT_TRUE(RunEventLoopUntil([&] { return form.AlertWindowsListBox->isVisible(); }));
    QWidget* viewport = form.AlertWindowsListBox->viewport();
    // visualItemRect() answers in viewport coordinates, which is why the events below go to the
    // viewport and not to the list itself.
    const QPointF at = form.AlertWindowsListBox->visualItemRect(form.AlertWindowsListBox->item(2)).center();
    const QPointF global = viewport->mapToGlobal(at);
    // A double click reaches a widget as press, release, double click, release, and the list gets
    // the same order here. The buttons argument is the state after the event, hence NoButton on a
    // release. Row 0 was current before, so the third window appearing shows that the gesture
    // itself picked row 2.
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
             QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, at, global, Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    EXPECT_TRUE(third->isVisible());
}

TEST_F(MainWindowTest, KeyboardReachesEveryControl)
{
    WriteIni(ThreeWindows);
    TMainForm form(m_connection);
    form.show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return form.UsernameEdit->isVisible(); }));

    // Tab walks the Connection tab in reading order.
    EXPECT_EQ(form.UsernameEdit->nextInFocusChain(), form.PasswordEdit);
    EXPECT_EQ(form.PasswordEdit->nextInFocusChain(), form.LoginButton);
    EXPECT_EQ(form.LoginButton->nextInFocusChain(), form.ResetConnectionButton);

    // Ctrl+Tab from a field switches tabs, and back again.
    form.UsernameEdit->setFocus();
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // The event starts at the field; a key press the field ignores is passed on to its parents,
    // the page control among them.
    QApplication::sendEvent(form.UsernameEdit, &ctrlTab);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Windows);
    ASSERT_TRUE(RunEventLoopUntil([&] { return form.AlertWindowsListBox->isVisible(); }));
    form.AlertWindowsListBox->setFocus();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(form.AlertWindowsListBox, &again);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Connection);

    // Enter on a name in the Windows list shows that window, and only that one.
    form.PageControl1->setCurrentWidget(form.Windows);
    ASSERT_TRUE(RunEventLoopUntil([&] { return form.AlertWindowsListBox->isVisible(); }));
    form.AlertWindowsListBox->setFocus();
    form.AlertWindowsListBox->setCurrentRow(1);
    // Enter can also press the default Login button. Counting its clicks shows that Enter on the
    // list is used up there and does not log in as well.
    int logins = 0;
    QObject::connect(form.LoginButton, &QPushButton::clicked, [&] { ++logins; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form.AlertWindowsListBox, &enter);
    EXPECT_TRUE(form.AlertWindows()[0]->isHidden());
    EXPECT_TRUE(form.AlertWindows()[1]->isVisible());
    EXPECT_TRUE(form.AlertWindows()[2]->isHidden());
    EXPECT_EQ(logins, 0);
}

TEST_F(MainWindowTest, ChosenFontReachesEveryAlertWindowButNotTheMainWindow)
{
    WriteIni(ThreeWindows);
    TMainForm form(m_connection);
    const QFont mainFont = form.font();
    // Changes only the size of the font the dialog already holds, and returns what the dialog
    // holds afterwards, not what was asked for. The confirming step compares the windows' family
    // with that answer, so it does not depend on which fonts are installed.
    const auto pickSize = [](QDialog& dialog, int size) {
        auto& fontDialog = static_cast<QFontDialog&>(dialog);
        QFont font = fontDialog.currentFont();
        font.setPointSize(size);
        fontDialog.setCurrentFont(font);
        return fontDialog.currentFont();
    };

    // Set up before the click, because the modal dialog opens and closes within that call. Acted()
    // then proves that a dialog did appear; without it, the checks after a cancel would pass even
    // if nothing had opened.
    ModalDialogDriver cancel([&](QDialog& dialog) {
        pickSize(dialog, 23);
        dialog.reject();
    });
    form.SetFontButtonClick();
    ASSERT_TRUE(cancel.Acted());
    for (const TAlertForm* window : form.AlertWindows())
        EXPECT_NE(window->font().pointSize(), 23);

    QFont chosen;
    ModalDialogDriver confirm([&](QDialog& dialog) {
        chosen = pickSize(dialog, 17);
        dialog.accept();
    });
    form.SetFontButton->click();
    ASSERT_TRUE(confirm.Acted());
    for (const TAlertForm* window : form.AlertWindows()) {
        // The font reaches windows that are still hidden, and applying it must not show them.
        EXPECT_TRUE(window->isHidden());
        EXPECT_EQ(window->font().pointSize(), 17);
        EXPECT_EQ(window->font().family(), chosen.family());
    }
    EXPECT_EQ(form.font(), mainFont);
    EXPECT_EQ(form.AlertFont().pointSize(), 17);
}

TEST_F(MainWindowTest, LoginPassesCredentialsAndStatusIsShown)
{
    // Held by pointer so that the test can destroy the form while m_connection is still in use.
    auto form = std::make_unique<TMainForm>(m_connection);
    form->UsernameEdit->setText(QStringLiteral("alice"));
    form->PasswordEdit->setText(QStringLiteral("wonderland"));
    // Enter in an edit presses the default Login button.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form->PasswordEdit, &enter);
    EXPECT_EQ(m_connection.Username(), "alice");

    m_connection.SetStatus("Working on it");
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Working on it"));

    // The session manager outlives the window; a later status change must not reach it.
    form.reset();
    // No assertion follows: the check is that this call returns without touching the destroyed
    // form.
    m_connection.SetStatus("After the window");
}

// The status comes from the server: shown as the text it is, never as markup,
// and read by assistive technology as itself, labelled by "Status:".
TEST_F(MainWindowTest, StatusIsPlainTextAndReadAsItself)
{
    TMainForm form(m_connection);
    // Read as markup, the first status would lose its tags. The lone ampersand in the second is a
    // character that shortcut handling can swallow. Both must come through unchanged, on screen
    // and as the accessible name.
    for (const char* status : { "<b>Stopped</b> by <i>the server</i>", "Terms & conditions", "Connected!" }) {
        m_connection.SetStatus(status);
        const QString expected = QString::fromLatin1(status);
        EXPECT_EQ(form.StatusLabel->text(), expected);
        // A label that takes its text as markup builds a document from it.
        EXPECT_TRUE(form.StatusLabel->findChildren<QTextDocument*>().isEmpty()) << status;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form.StatusLabel);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), expected);
        // Having a label must not replace the status as the accessible name, so both are checked:
        // the name above is the status, and here there is exactly one label relation. Each
        // relation is a pair whose first half is the interface of the related object.
        const auto labels = accessible->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << status;
        EXPECT_EQ(labels.first().first->object(), form.Label3);
    }
    m_connection.SetStatus("");
}

// Enter presses the button that has the focus, and Login only from elsewhere
// on the Connection tab.
TEST_F(MainWindowTest, EnterPressesTheFocusedButtonElseLogin)
{
    TMainForm form(m_connection);
    form.show();
    int logins = 0;
    int resets = 0;
    QObject::connect(form.LoginButton, &QPushButton::clicked, [&] { ++logins; });
    QObject::connect(form.ResetConnectionButton, &QPushButton::clicked, [&] { ++resets; });
    // Both counters are compared for every row, so one key press that reached two buttons would
    // fail: the reset row wants 1 reset and 0 logins, and the Login row wants 1 login, not 2.
    const struct {
        QWidget* focus;
        int logins;
        int resets;
    } cases[] = {
        { form.ResetConnectionButton, 0, 1 },
        { form.LoginButton, 1, 0 },
        { form.UsernameEdit, 1, 0 },
        { form.PasswordEdit, 1, 0 },
    };
    for (const auto& c : cases) {
        logins = 0;
        resets = 0;
        c.focus->setFocus();
        // The form's own focusWidget() holds even if the window system has not made the window
        // active, so the test does not depend on activation.
        ASSERT_EQ(form.focusWidget(), c.focus);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(c.focus, &enter);
        EXPECT_EQ(logins, c.logins) << c.focus->objectName().toStdString();
        EXPECT_EQ(resets, c.resets) << c.focus->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, PlacementFontAndUserSurviveARestart)
{
    WriteIni(ThreeWindows);
    {
        // This form stands for the earlier run. It is closed and destroyed before the second one
        // is built, so the second has to take its state from the store.
        TMainForm form(m_connection);
        form.UsernameEdit->setText(QStringLiteral("trader1"));
        form.PasswordEdit->setText(QStringLiteral("Pa55-secret-word"));
        form.move(40, 50);
        TAlertForm* shown = form.AlertWindows()[0];
        TAlertForm* maximised = form.AlertWindows()[1];
        TAlertForm* minimised = form.AlertWindows()[2];
        shown->setGeometry(60, 70, 300, 200);
        shown->show();
        // The normal geometry is set, and the window shown, before it is maximised, so that there
        // is a geometry to go back to. That is what must be stored: a Width of 320 below, not the
        // width of the screen.
        maximised->setGeometry(100, 110, 320, 240);
        maximised->show();
        maximised->showMaximized();
        minimised->setGeometry(30, 40, 200, 150);
        minimised->show();
        minimised->showMinimized();
        // The window system may apply these states later. Closing before they are reached would
        // save the wrong ones.
        ASSERT_TRUE(RunEventLoopUntil([&] { return maximised->isMaximized() && minimised->isMinimized(); }));
        ModalDialogDriver confirm([](QDialog& dialog) {
            QFont font = static_cast<QFontDialog&>(dialog).currentFont();
            font.setPointSize(15);
            static_cast<QFontDialog&>(dialog).setCurrentFont(font);
            dialog.accept();
        });
        form.SetFontButtonClick();
        // Closing is what saves. The windows are hidden only afterwards, because the Visible value
        // of 1 expected for window A relies on it still being open here.
        form.close();
        // Saved windows stay open; hide them so they do not cover later tests.
        for (TAlertForm* window : form.AlertWindows())
            window->hide();
    }

    {
        QSettings stored = StoredSettings();
        // A section's name is "Window:" followed by the subscription and the suffix, so
        // subscription B with suffix -2 gives Window:B-2. The maximised window is stored as state
        // 2 and the minimised one as state 1.
        EXPECT_EQ(stored.value(QStringLiteral("Window:B-2/State")).toInt(), 2);
        EXPECT_EQ(stored.value(QStringLiteral("Window:B-2/Width")).toInt(), 320);
        EXPECT_EQ(stored.value(QStringLiteral("Window:B-2/Left")).toInt(), 100);
        EXPECT_EQ(stored.value(QStringLiteral("Window:C/State")).toInt(), 1);
        EXPECT_EQ(stored.value(QStringLiteral("Window:C/Height")).toInt(), 150);
        EXPECT_EQ(stored.value(QStringLiteral("Window:A/Visible")).toString(), QStringLiteral("1"));
        EXPECT_EQ(stored.value(QStringLiteral("Main/User")).toString(), QStringLiteral("trader1"));
        EXPECT_EQ(stored.value(QStringLiteral("Main/FontSize")).toInt(), 15);
    }
    // Guards the next check, which would also pass on an empty result. The whole contents are
    // searched, not one key, so the password is found whatever key it was stored under.
    EXPECT_FALSE(SettingsFileContents().isEmpty());
    EXPECT_FALSE(SettingsFileContents().contains("Pa55-secret-word"));

    TMainForm form(m_connection);
    TAlertForm* shown = form.AlertWindows()[0];
    TAlertForm* maximised = form.AlertWindows()[1];
    TAlertForm* minimised = form.AlertWindows()[2];
    EXPECT_EQ(form.UsernameEdit->text(), QStringLiteral("trader1"));
    EXPECT_TRUE(form.PasswordEdit->text().isEmpty());
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_EQ(form.AlertFont().pointSize(), 15);
    EXPECT_EQ(shown->font().pointSize(), 15);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->geometry(), QRect(60, 70, 300, 200));
    ASSERT_TRUE(RunEventLoopUntil([&] { return maximised->isMaximized() && minimised->isMinimized(); }));
    // The geometry() of a maximised window is the enlarged one; normalGeometry() is what it
    // returns to when restored, and so what must have survived.
    EXPECT_EQ(maximised->normalGeometry(), QRect(100, 110, 320, 240));
    EXPECT_EQ(minimised->geometry().size(), QSize(200, 150));
    for (TAlertForm* window : form.AlertWindows())
        window->hide();
}

TEST_F(MainWindowTest, WindowsSharingAnIdShareOnePlacement)
{
    WriteIni("[General]\nwindow count=2\n"
             "[Alert Window 0]\nsubscription=X\ntitle=First\n"
             "[Alert Window 1]\nsubscription=X\ntitle=Second\ndisplay=symbol\n");
    {
        QSettings stored = StoredSettings();
        stored.setValue(QStringLiteral("Window:X/Left"), 10);
        stored.setValue(QStringLiteral("Window:X/Top"), 20);
        // Written as text while the others are numbers, a difference the Windows registry keeps.
        // Both kinds must be read alike.
        stored.setValue(QStringLiteral("Window:X/Width"), QStringLiteral("250"));
        stored.setValue(QStringLiteral("Window:X/Height"), 180);
    }
    TMainForm form(m_connection);
    for (const TAlertForm* window : form.AlertWindows())
        EXPECT_EQ(window->geometry(), QRect(10, 20, 250, 180));

    form.AlertWindows()[0]->setGeometry(50, 60, 210, 160);
    form.AlertWindows()[1]->setGeometry(200, 210, 260, 190);
    form.close();
    QSettings stored = StoredSettings();
    // Both windows save to Window:X one after the other, so the later one in the list wins: 200
    // and 260 are the second window's values, and the first's 50 and 210 are overwritten.
    EXPECT_EQ(stored.value(QStringLiteral("Window:X/Left")).toInt(), 200);
    EXPECT_EQ(stored.value(QStringLiteral("Window:X/Width")).toInt(), 260);
}

TEST_F(MainWindowTest, HoldStillChoiceIsKeptInTheWindowsOwnSettingsSection)
{
    WriteIni("[General]\nwindow count=2\n"
             "[Alert Window 0]\nsubscription=A/1\ntitle=Alpha\n"
             "[Alert Window 1]\nsubscription=B\ntitle=Beta\ndisplay=grolla-simplelist\n");
    {
        TMainForm form(m_connection);
        // The menu item is found by its object name, so renaming it in the window breaks this
        // lookup. It starts out checked, and one trigger turns it off.
        auto* item
            = form.AlertWindows()[0]->ContextMenu()->findChild<QAction*>(QStringLiteral("HoldStillMenuItem"));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        form.close();
    }
    {
        QSettings stored = StoredSettings();
        // The subscription A/1 contains a slash, which QSettings takes as a separator between
        // groups. The section name is therefore asked of the placement store instead of being
        // spelled out as in the other tests.
        EXPECT_EQ(
            stored.value(TPlacementStore::WindowSection("A/1") + QStringLiteral("/HoldStill")).toString(),
            QStringLiteral("0"));
        // A choice that was never changed is not written. Window B gets the default again in the
        // next form, which is on.
        EXPECT_FALSE(stored.contains(QStringLiteral("Window:B/HoldStill")));
    }
    TMainForm form(m_connection);
    EXPECT_FALSE(form.AlertWindows()[0]->Kind()->Grid().HoldStill().Enabled());
    EXPECT_TRUE(form.AlertWindows()[1]->Kind()->Grid().HoldStill().Enabled());
}

TEST_F(MainWindowTest, PlacementOffEveryScreenIsPulledBack)
{
    WriteIni("[General]\nwindow count=1\n[Alert Window 0]\nsubscription=Far\n");
    {
        QSettings stored = StoredSettings();
        // Between them the two windows miss the screen on all four sides: the main window lies too
        // far right and above the top, the alert window too far left and below the bottom.
        stored.setValue(QStringLiteral("Main/Left"), 50000);
        stored.setValue(QStringLiteral("Main/Top"), -700);
        stored.setValue(QStringLiteral("Window:Far/Left"), -4000);
        stored.setValue(QStringLiteral("Window:Far/Top"), 9000);
        stored.setValue(QStringLiteral("Window:Far/Width"), 300);
        stored.setValue(QStringLiteral("Window:Far/Height"), 200);
        stored.setValue(QStringLiteral("Window:Far/Visible"), QStringLiteral("1"));
    }
    TMainForm form(m_connection);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form.frameGeometry())) << form.frameGeometry().x();
    TAlertForm* window = form.AlertWindows()[0];
    EXPECT_TRUE(window->isVisible());
    // frameGeometry() includes the title bar and borders, so the frame has to be on the screen
    // too. The size check that follows shows that the window was moved, not shrunk.
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    EXPECT_EQ(window->geometry().size(), QSize(300, 200));
    window->hide();
}

TEST_F(MainWindowTest, TerminationSignalClosesAndSaves)
{
    TMainForm form(m_connection);
    form.UsernameEdit->setText(QStringLiteral("signalled"));
    bool closed = false;
    // Installed before the signal is raised, since SIGTERM would by default end the test process.
    // Declared after the form, it is also destroyed before it, so the callback cannot outlive the
    // form it closes.
    TPlatformSignals terminationSignals([&] { closed = form.close(); });
#ifdef Q_OS_WIN
    // What Windows sends a console program that is asked to end.
    TPlatformSignals::HandleConsoleControl(CTRL_BREAK_EVENT);
#else
    std::raise(SIGTERM);
#endif
    // The callback may run from the event loop and not at the moment of the signal, so the flag is
    // waited for. Only close() could have stored the user name read next.
    ASSERT_TRUE(RunEventLoopUntil([&] { return closed; }));
    EXPECT_EQ(StoredSettings().value(QStringLiteral("Main/User")).toString(), QStringLiteral("signalled"));
}

// A journal whose switch fails once armed, as one whose database went away may.
class TFailingJournal : public TJournal {
public:
    // Off while the form is being built, so that a SetEnabled() call made during construction
    // would go through and the failure belongs to the click alone.
    bool Armed = false;
    bool Available() const override { return true; }
    QString Problem() const override { return {}; }
    void SetEnabled(bool enabled) override
    {
        // Throws before m_enabled is assigned, so Enabled() still gives the earlier value after a
        // failure.
        if (Armed)
            throw std::runtime_error("the journal's database went away");
        m_enabled = enabled;
    }
    bool Enabled() const override { return m_enabled; }
    void Record(const std::string&, const QString&, std::string_view) override { }
    void Clear(std::function<void(std::int64_t, std::int64_t)>, std::function<void(bool)> finished) override
    {
        // Reports success at once, without calling the first function.
        finished(true);
    }
    QWidget* CreateHistoryWindow(std::function<void(const std::string&)>) override { return nullptr; }

private:
    bool m_enabled = true;
};

TEST_F(MainWindowTest, AHandlerThatFailsIsLoggedAndTheClickGoesNoFurther)
{
    // Declared before the form because the services carry only a pointer to it: it has to be
    // destroyed after the form.
    TFailingJournal journal;
    TMainFormServices services;
    services.Journal = &journal;
    TMainForm form(m_connection, QString::fromLatin1(ConfigFileName), services);
    journal.Armed = true;
    // Recording starts only once the form is built, so the single line counted below is the
    // click's.
    const DebugLogRecorder log;
    form.JournalCheckBox->click();
    // Reaching this line shows that the exception did not leave click(); Qt does not support
    // exceptions thrown through its signal delivery. The logged line keeps the exception's class
    // and message and names the handler that caught it.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0],
        "Class=std::runtime_error, Message=the journal's database went away, "
        "Location=MainWindow, TMainForm.JournalCheckBoxClick");
}

} // namespace
