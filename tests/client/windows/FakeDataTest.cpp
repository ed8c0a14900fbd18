/*
 * Exercises the form that sends a typed alert block through a TMainConnection as if it came from
 * the server. The fixture gives each test a temporary folder for its "Mevra.ini" and an offline
 * connection whose alert listener copies delivered blocks into a vector. Tests click buttons or
 * send key events, then compare that vector or the entries of alert windows listening on the same
 * connection. The ini has to be written before a form or window that depends on it is built.
 */
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
#include "EventLoop.h"
#include "FakeDataUnit.h"
#include "IniFile.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace {
class FakeDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its own folder.
        ASSERT_TRUE(m_dir.IsValid());
        m_connection.AddAlertListener([this](const std::string& block) { m_delivered.push_back(block); });
    }

    // ASSERT_TRUE returns from this helper only: after a failed write the test counts as failed
    // but its body goes on.
    void WriteIni(const QByteArray& text) const { ASSERT_TRUE(m_dir.WriteIni(text)); }
    const std::vector<std::string>& Delivered() const { return m_delivered; }

    TemporaryWorkingDir m_dir;
    TMainConnection m_connection { OfflineSessionEnvironment() };

private:
    std::vector<std::string> m_delivered;
};

TEST_F(FakeDataTest, ShownAtStartOnlyWhenDebugIsOne)
{
    // A duplicate is shown whatever "debug" says.
    const struct {
        const char* ini;
        bool shown;
    } cases[] = {
        { nullptr, false },
        { "[General]\ndebug=1\n", true },
        { "[General]\ndebug = 1 \n", true },
        { "[General]\ndebug=0\n", false },
        { "[General]\ndebug=yes\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no Mevra.ini");
        // Each case starts without a file. The null case writes none, so it would pick up an
        // earlier case's ini if the table were reordered.
        QFile::remove(QStringLiteral("Mevra.ini"));
        if (c.ini)
            WriteIni(c.ini);
        auto* form = new TFakeDataForm(m_connection);
        // No event loop has run yet, so the constructor itself must have shown the form.
        EXPECT_EQ(form->isVisible(), c.shown);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Fake Data"));
        TFakeDataForm* copy = form->DuplicateButtonClick();
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isVisible());
        delete copy;
        delete form;
    }
}

TEST_F(FakeDataTest, SendDeliversTheBlockToEveryWindowLikeLiveData)
{
    // Windows 0 and 2 name no display and become quick-strike windows; their subscriptions differ
    // only in case.
    WriteIni("[Alert Window 0]\nsubscription=ABC\n"
             "[Alert Window 1]\nsubscription=ABC\ndisplay=symbol\n"
             "[Alert Window 2]\nsubscription=abc\n");
    const TIniFile ini(QStringLiteral("Mevra.ini"));
    std::unique_ptr<TAlertForm> windows[3];
    for (int i = 0; i < 3; ++i) {
        windows[i] = std::make_unique<TAlertForm>(m_connection);
        ConfigureAlertWindow(*windows[i], ini, "Alert Window " + std::to_string(i));
    }

    TFakeDataForm form(m_connection);
    form.SubscriptionEdit->setText(QStringLiteral("ABC"));
    form.DataEdit->setText(QStringLiteral("symbol=XYZ&last=1.5"));
    // click() runs the handlers before it returns, so the results can be checked without an event
    // loop.
    form.SendButton->click();

    EXPECT_EQ(Delivered(), std::vector<std::string>({ "ABC\r\nsymbol=XYZ&last=1.5" }));
    ASSERT_EQ(KindOf<TQuickStrikeKind>(*windows[0]).quick_strike_entries.size(), 1u);
    EXPECT_EQ(KindOf<TQuickStrikeKind>(*windows[0]).quick_strike_entries[0].symbol, "XYZ");
    EXPECT_DOUBLE_EQ(KindOf<TQuickStrikeKind>(*windows[0]).quick_strike_entries[0].last, 1.5);
    ASSERT_EQ(KindOf<TSymbolOnlyKind>(*windows[1]).symbol_entries.size(), 1u);
    EXPECT_EQ(KindOf<TSymbolOnlyKind>(*windows[1]).symbol_entries[0].symbol, "XYZ");
    // Subscriptions match case-sensitively: "abc" gets nothing from a block for "ABC".
    EXPECT_TRUE(KindOf<TQuickStrikeKind>(*windows[2]).quick_strike_entries.empty());

    // An empty data line still delivers the subscription and CR LF: an empty alert.
    form.DataEdit->clear();
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form.DataEdit, &enter);
    ASSERT_EQ(Delivered().size(), 2u);
    EXPECT_EQ(Delivered()[1], "ABC\r\n");
    // New entries go in at the front: the empty alert is now entry 0 and XYZ has moved to entry 1.
    ASSERT_EQ(KindOf<TQuickStrikeKind>(*windows[0]).quick_strike_entries.size(), 2u);
    EXPECT_EQ(KindOf<TQuickStrikeKind>(*windows[0]).quick_strike_entries[0].symbol, "");
}

TEST_F(FakeDataTest, DuplicatesAreIndependentAndClosingDestroys)
{
    WriteIni("[General]\ndebug=1\n");
    // Made with new because close() destroys the form; a local variable would be destroyed a
    // second time.
    auto* original = new TFakeDataForm(m_connection);
    original->SubscriptionEdit->setText(QStringLiteral("CAT"));
    original->DataEdit->setText(QStringLiteral("symbol=ONE"));
    TFakeDataForm* copy = original->DuplicateButtonClick();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_EQ(copy->SubscriptionEdit->text(), QStringLiteral("CAT"));
    EXPECT_EQ(copy->DataEdit->text(), QStringLiteral("symbol=ONE"));

    // The third form is copied after this change, so it takes symbol=TWO while the original keeps
    // symbol=ONE. The blocks sent below tell the two apart.
    copy->DataEdit->setText(QStringLiteral("symbol=TWO"));
    EXPECT_EQ(original->DataEdit->text(), QStringLiteral("symbol=ONE"));
    TFakeDataForm* third = copy->DuplicateButtonClick();
    ASSERT_NE(third, nullptr);

    // A QPointer turns null when its object is destroyed, so the checks after close() never touch
    // a dead form.
    const QPointer<TFakeDataForm> watchOriginal(original);
    const QPointer<TFakeDataForm> watchCopy(copy);
    const QPointer<TFakeDataForm> watchThird(third);
    copy->close();
    // The form may be destroyed only once the event loop runs, so the test waits for it.
    ASSERT_TRUE(RunEventLoopUntil([&] { return watchCopy.isNull(); }));
    ASSERT_FALSE(watchOriginal.isNull());
    ASSERT_FALSE(watchThird.isNull());
    original->SendButton->click();
    third->SendButton->click();
    EXPECT_EQ(Delivered(), std::vector<std::string>({ "CAT\r\nsymbol=ONE", "CAT\r\nsymbol=TWO" }));

    // The form made at start is destroyed on close too.
    original->close();
    third->close();
    EXPECT_TRUE(RunEventLoopUntil([&] { return watchOriginal.isNull() && watchThird.isNull(); }));
}

// Enter presses the button that has the focus, and Send from anywhere else.
TEST_F(FakeDataTest, EnterPressesTheFocusedButtonElseSend)
{
    // With no ini the form starts hidden, so it is shown by hand.
    auto* form = new TFakeDataForm(m_connection);
    form->show();
    int sends = 0;
    int duplicates = 0;
    QObject::connect(form->SendButton, &QPushButton::clicked, [&] { ++sends; });
    QObject::connect(form->DuplicateButton, &QPushButton::clicked, [&] { ++duplicates; });
    const struct {
        QWidget* focus;
        int sends;
        int duplicates;
    } cases[] = {
        { form->DuplicateButton, 0, 1 },
        { form->SendButton, 1, 0 },
        { form->DataEdit, 1, 0 },
    };
    for (const auto& c : cases) {
        sends = 0;
        duplicates = 0;
        c.focus->setFocus();
        // focusWidget() reports the window's focus child even while the window is not active, so
        // the check does not depend on the desktop.
        ASSERT_EQ(form->focusWidget(), c.focus);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(c.focus, &enter);
        EXPECT_EQ(sends, c.sends) << c.focus->objectName().toStdString();
        EXPECT_EQ(duplicates, c.duplicates) << c.focus->objectName().toStdString();
    }
    // The Duplicate case opened a form that the test holds no pointer to, so all of them are found
    // through the application.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TFakeDataForm*>(window))
            window->close();
    }
    // Lets the closed forms be destroyed while the counters and the connection they refer to still
    // exist.
    RunEventLoopFor(10);
}

} // namespace
