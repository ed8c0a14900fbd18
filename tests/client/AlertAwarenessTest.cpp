/*
 * Drives the sounds, spoken symbols and desktop notices of alert windows through a real main
 * window, with fakes for the player, speaker, notifier and clock. A test calls Open to build the
 * form from the Mevra.ini written in SetUp, makes choices through menu actions, feeds in alerts
 * and then reads what the fakes recorded. A second Open stands for a restart: the old form is
 * closed and the new one must read the choices back from the placement store. The fakes belong to
 * the fixture, so their records run on across both forms.
 */
#include "AlertAwareness.h"

#include "AlertWindowUnit.h"
#include "BuildTreePath.h"
#include "EventLoop.h"
#include "FakeAwareness.h"
#include "FakeMonotonicClock.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "OfflineSession.h"
#include "PlacementStore.h"
#include "TemporaryConfigHome.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A quick-strike window that chimes by Mevra.ini, a silent symbol window and a
// points list, which has no menu of its own, that speaks.
const QByteArray ThreeWindows = "[General]\n"
                                "window count=3\n"
                                "[Alert Window 0]\nsubscription=A\ntitle=Alpha\nsound=chime\n"
                                "[Alert Window 1]\nsubscription=B\ntitle=Beta\ndisplay=symbol\n"
                                "[Alert Window 2]\nsubscription=C\ntitle=Gamma\ndisplay=pointslist\nsound=speak\n";

class AlertAwarenessTest : public ::testing::Test {
protected:
    // Runs once, ahead of every SetUp, so the config home is already switched when SetUp first
    // asks the store for its location.
    static void SetUpTestSuite() { TemporaryConfigHome::Use(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.IsValid());
        // The config home is shared by the suite, so a choice stored by an earlier test would
        // override the ini defaults expected here.
        QFile::remove(TPlacementStore().Location());
        ASSERT_TRUE(m_dir.WriteIni(ThreeWindows));
    }

    // The main window, made anew; the one before is closed (saving the store).
    TMainForm& Open()
    {
        if (m_form)
            m_form->close();
        TMainFormServices services;
        // Filled by position. The lambda takes the place of the file dialog and reads m_chosenFile
        // when it is called, so a test can change the answer after Open.
        services.Awareness = { &m_player, &m_speaker, &m_notifier, nullptr, BuildTreePath(RAVELLE_SOUND_DIR),
            [this](QWidget*, const QString&) { return m_chosenFile; } };
        // The new form is built before the assignment destroys the old one, so both exist for a
        // moment and the old one must already be closed by then.
        m_form = std::make_unique<TMainForm>(m_connection, QStringLiteral("Mevra.ini"), services);
        m_form->Awareness()->MonotonicNow = m_clock.Function();
        for (TAlertForm* window : m_form->AlertWindows())
            m_windows.emplace_back(window);
        return *m_form;
    }

    // The program's alert windows live until the process ends; a test frees
    // the ones its main windows made, once those are gone.
    void TearDown() override
    {
        if (m_form)
            m_form->close();
        m_form.reset();
        for (const QPointer<TAlertForm>& window : m_windows)
            delete window.data();
    }

    // Finds a menu item by its object name, or gives null when the window has no menu or the menu
    // no such item. findChild searches nested menus too, so the sound items are found from the top
    // menu.
    static QAction* Item(TAlertForm& window, const char* name)
    {
        QMenu* menu = window.ContextMenu();
        if (!menu)
            return nullptr;
        // The menu brings its items up to date as it opens.
        emit menu->aboutToShow();
        // The submenu has a signal of its own, which emitting the parent's does not raise.
        if (auto* sound = menu->findChild<QMenu*>(QStringLiteral("SoundMenu")))
            emit sound->aboutToShow();
        return menu->findChild<QAction*>(QLatin1String(name));
    }

    // Gives the name of the first ticked sound item, or an empty string when none is ticked. Item
    // runs anew for each name, so the ticks are read from a refreshed menu.
    static QString Checked(TAlertForm& window)
    {
        for (const char* name : { "SoundNone", "SoundChime", "SoundPing", "SoundKnock", "SoundFile", "SoundSpeak" }) {
            if (QAction* item = Item(window, name); item && item->isChecked())
                return QLatin1String(name);
        }
        return {};
    }

    void Alert(TAlertForm& window, const std::string& symbol)
    {
        // Ninety seconds is well past the five-second wait between notices, so an alert sent this
        // way is not held back by the one before it.
        m_clock.AdvanceSeconds(90);
        // A points list takes numbered fields, so IBM for subscription C goes out as
        // "C\r\nsymbol0=IBM&last0=1&change0=1". A window without a kind row gets the plain symbol
        // field.
        const std::string key = window.KindRow() && std::string(window.KindRow()->Name) == "pointslist" ? "symbol0" : "symbol";
        window.HandleAlertData(window.subscription + "\r\n" + key + "=" + symbol + "&last0=1&change0=1");
    }

    static QString Stored(const char* windowId, const char* key)
    {
        // The dash means nothing is stored, which keeps a missing key apart from one stored as
        // empty text.
        return TPlacementStore().ReadString(TPlacementStore::WindowSection(windowId), QLatin1String(key), QStringLiteral("-"));
    }

    TemporaryWorkingDir m_dir;
    // Declared ahead of m_form, as the fakes are: members are destroyed in reverse order, so what
    // the form points to outlives it.
    TMainConnection m_connection { OfflineSessionEnvironment() };
    FakeMonotonicClock m_clock;
    FakeSoundPlayer m_player;
    FakeSymbolSpeaker m_speaker;
    FakeDesktopNotifier m_notifier;
    QString m_chosenFile;
    std::unique_ptr<TMainForm> m_form;
    // Holds the windows of every Open, not just the last. A QPointer turns null once its window is
    // destroyed elsewhere, so TearDown does not delete one twice.
    std::vector<QPointer<TAlertForm>> m_windows;
};

TEST_F(AlertAwarenessTest, EveryWindowHasTheSoundMenuWithTheIniDefault)
{
    TMainForm& form = Open();
    TAlertForm& alpha = *form.AlertWindows()[0];
    TAlertForm& beta = *form.AlertWindows()[1];
    TAlertForm& gamma = *form.AlertWindows()[2];
    // The kind's own entry stays first.
    ASSERT_NE(alpha.ContextMenu(), nullptr);
    EXPECT_EQ(alpha.ContextMenu()->actions().first(), alpha.ClearWindowMenuItem);
    EXPECT_EQ(Checked(alpha), QStringLiteral("SoundChime"));
    EXPECT_EQ(Checked(beta), QStringLiteral("SoundNone"));
    EXPECT_EQ(Checked(gamma), QStringLiteral("SoundSpeak"));
    QStringList texts;
    for (QAction* item : gamma.ContextMenu()->findChild<QMenu*>(QStringLiteral("SoundMenu"))->actions())
        texts.append(item->text());
    EXPECT_EQ(texts, (QStringList { QStringLiteral("None"), QStringLiteral("Chime"), QStringLiteral("Ping"),
                         QStringLiteral("Knock"), QStringLiteral("Choose file\u2026"), QStringLiteral("Speak symbol") }));

    m_form->Awareness()->Sounds().SetVolume(30);
    Alert(alpha, "AAPL");
    Alert(beta, "MSFT");
    Alert(gamma, "IBM");
    // Three alerts give one play, Alpha's chime: Beta has no sound in the ini, and Gamma speaks
    // instead, which shows up in Said.
    ASSERT_EQ(m_player.Plays.size(), 1U);
    EXPECT_TRUE(m_player.Plays[0].Path.endsWith(QStringLiteral("/chime.wav")));
    EXPECT_TRUE(QFile::exists(m_player.Plays[0].Path));
    // The percentage reaches the player as a fraction, 30 / 100 = 0.3.
    EXPECT_DOUBLE_EQ(m_player.Plays[0].Volume, 0.3);
    EXPECT_EQ(m_speaker.Said, std::vector<QString> { QStringLiteral("IBM") });
}

TEST_F(AlertAwarenessTest, TheUsersChoiceIsStoredPerWindowAndOverridesTheIni)
{
    TMainForm& form = Open();
    TAlertForm& alpha = *form.AlertWindows()[0];
    Item(alpha, "SoundKnock")->trigger();
    EXPECT_EQ(Stored("A", "Sound"), QStringLiteral("knock"));
    // A cancelled file dialog keeps the sound; a chosen file is stored by its path.
    m_chosenFile.clear();
    Item(*form.AlertWindows()[1], "SoundFile")->trigger();
    EXPECT_EQ(Stored("B", "Sound"), QStringLiteral("-"));
    m_chosenFile = m_dir.FilePath(QStringLiteral("mine.wav"));
    Item(*form.AlertWindows()[1], "SoundFile")->trigger();
    // The prefix keeps a path apart from the built-in names such as knock.
    EXPECT_EQ(Stored("B", "Sound"), QStringLiteral("file:") + m_chosenFile);
    // Gamma speaks by the ini, so this checks that a stored silence also wins over an ini default.
    Item(*form.AlertWindows()[2], "SoundNone")->trigger();

    TMainForm& again = Open();
    EXPECT_EQ(Checked(*again.AlertWindows()[0]), QStringLiteral("SoundKnock"));
    EXPECT_EQ(Checked(*again.AlertWindows()[1]), QStringLiteral("SoundFile"));
    EXPECT_EQ(Checked(*again.AlertWindows()[2]), QStringLiteral("SoundNone"));
    Alert(*again.AlertWindows()[0], "AAPL");
    Alert(*again.AlertWindows()[2], "IBM");
    ASSERT_EQ(m_player.Plays.size(), 1U);
    EXPECT_TRUE(m_player.Plays[0].Path.endsWith(QStringLiteral("/knock.wav")));
    EXPECT_TRUE(m_speaker.Said.empty());
}

TEST_F(AlertAwarenessTest, CtrlMMutesFromAnAlertWindowAndIsRemembered)
{
    TMainForm& form = Open();
    TAlertForm& alpha = *form.AlertWindows()[0];
    auto* slider = form.findChild<QSlider*>(QStringLiteral("VolumeSlider"));
    ASSERT_NE(slider, nullptr);
    slider->setValue(55);
    // The program's main window is always on screen; Ctrl+M belongs to it.
    form.show();
    alpha.show();
    alpha.activateWindow();
    // Activation arrives through the event loop, and a shortcut depends on which window is active,
    // so the key has to wait for it.
    ASSERT_TRUE(RunEventLoopUntil([&alpha] { return QApplication::activeWindow() == &alpha; }));
    QTest::keyClick(&alpha, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(form.Awareness()->MuteAction()->isChecked());
    Alert(alpha, "AAPL");
    EXPECT_TRUE(m_player.Plays.empty());
    alpha.hide();

    TMainForm& again = Open();
    EXPECT_TRUE(again.Awareness()->Sounds().Muted());
    EXPECT_EQ(again.findChild<QSlider*>(QStringLiteral("VolumeSlider"))->value(), 55);
    again.Awareness()->MuteAction()->trigger();
    Alert(*again.AlertWindows()[0], "MSFT");
    // The player is shared by both forms, so one play in total also means that the muted alert
    // left nothing behind.
    EXPECT_EQ(m_player.Plays.size(), 1U);
}

TEST_F(AlertAwarenessTest, NotifyIsOptInAndActivationRaisesTheWindow)
{
    // A reason in Why makes the notifier count as unavailable; the menu item is then disabled and
    // must show that reason.
    m_notifier.Why = QStringLiteral("No desktop notification service (org.freedesktop.Notifications) is running");
    TMainForm& form = Open();
    TAlertForm& beta = *form.AlertWindows()[1];
    QAction* notify = Item(beta, "NotifyAction");
    ASSERT_NE(notify, nullptr);
    EXPECT_FALSE(notify->isEnabled());
    EXPECT_EQ(notify->toolTip(), m_notifier.Why);
    EXPECT_EQ(notify->statusTip(), m_notifier.Why);

    m_notifier.Why.clear();
    // Fetching the item again reopens the menu, which is when its enabled state is brought up to
    // date; no new form is needed.
    ASSERT_TRUE(Item(beta, "NotifyAction")->isEnabled());
    Item(beta, "NotifyAction")->trigger();
    EXPECT_EQ(Stored("B", "Notify"), QStringLiteral("1"));
    Alert(*form.AlertWindows()[0], "MSFT");
    Alert(beta, "AAPL");
    // Alpha has not opted in, so its alert gives no notice. Beta's is shown at once, as no notice
    // came before it.
    ASSERT_EQ(m_notifier.Shown.size(), 1U);
    EXPECT_EQ(m_notifier.Shown[0].Text, QStringLiteral("1 new alert in Beta: AAPL"));

    // Alerts within five seconds wait for the timer.
    m_clock.AdvanceMs(100);
    beta.HandleAlertData("B\r\nsymbol=MSFT");
    beta.HandleAlertData("B\r\nsymbol=IBM");
    form.Awareness()->ShowDueNotices();
    EXPECT_EQ(m_notifier.Shown.size(), 1U);
    // This makes 5.1 seconds since the first notice, so the two waiting alerts come out as one,
    // with the symbols in order of arrival.
    m_clock.AdvanceSeconds(5);
    form.Awareness()->ShowDueNotices();
    ASSERT_EQ(m_notifier.Shown.size(), 2U);
    EXPECT_EQ(m_notifier.Shown[1].Text, QStringLiteral("2 new alerts in Beta: MSFT, IBM"));

    ASSERT_FALSE(beta.isVisible());
    // B is beta's subscription, by which the window is found again from its notice.
    m_notifier.OnActivated("B");
    EXPECT_TRUE(beta.isVisible());
    beta.hide();
}

} // namespace
