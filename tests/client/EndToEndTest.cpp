// The whole client in process against the simulator: Mevra.ini, the main
// window, the session manager over real loopback TCP with zlib both ways, and
// alerts arriving in the grids' windows.
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
#include "EventLoop.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "SimulatorProcess.h"
#include "TemporaryConfigHome.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace {
// The client's Mevra.ini and the simulator get this same text, so both sides agree on the
// subscriptions. The first window names no display and becomes a quick-strike window; the second
// is a points list.
const char* const Windows = "[General]\n"
                            "window count=2\n"
                            "[Alert Window 0]\nsubscription=E2E_STRIKES\ntitle=Strikes\n"
                            "[Alert Window 1]\nsubscription=E2E_LEADERS\ntitle=Leaders\ndisplay=pointslist\n";

// Types the text into the widget as key presses, as a user would.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Qt's letter keys have the codes of the capital letters, so 't' gives Key_A + 19 = Key_T.
        // This holds for A to Z only; other characters pass their own code. The line edit inserts
        // the event's text, not its key, so the case of a letter is kept.
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void Click(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // On release the left button is the cause of the event but is no longer held, so the set of
    // held buttons is empty.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST(EndToEndTest, LoginBringsAlertsIntoQuickStrikeAndPointsWindows)
{
    TemporaryConfigHome::Use();
    TemporaryWorkingDir dir;
    ASSERT_TRUE(dir.IsValid());
    ASSERT_TRUE(dir.WriteIni(Windows));
    SimulatorProcess simulator(Windows);
    ASSERT_TRUE(simulator.Start({ QStringLiteral("--rate"), QStringLiteral("20") })) << simulator.AllOutput();

    // The session manager finds the simulator through the simulator's copy of the file.
    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    environment.ConfigFile = simulator.IniPath();
    TMainConnection connection(std::move(environment));
    TMainForm form(connection);
    ASSERT_EQ(form.AlertWindows().size(), 2u);
    const TAlertForm& strikes = *form.AlertWindows()[0];
    const TAlertForm& leaders = *form.AlertWindows()[1];
    form.show();

    Type(form.UsernameEdit, QStringLiteral("trader"));
    Type(form.PasswordEdit, QStringLiteral("secret"));
    EXPECT_EQ(form.UsernameEdit->text(), QStringLiteral("trader"));
    Click(form.LoginButton);

    // Both windows need an entry within 20 seconds. EXPECT rather than ASSERT lets a timeout still
    // reach the status check and the deletes at the end.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            return !KindOf<TQuickStrikeKind>(strikes).quick_strike_entries.empty()
                && !KindOf<TPointsListKind>(leaders).points_entries.empty();
        },
        20000))
        << simulator.AllOutput();
    // Either text counts as connected, since the label may already have moved on to a Working line
    // by the time it is read.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            const QString status = form.StatusLabel->text();
            return status == QStringLiteral("Connected!") || status.startsWith(QStringLiteral("Working:  "));
        },
        10000))
        << form.StatusLabel->text().toStdString();
    // The wait above may have timed out and left the list empty, and then there is no entry 0 to
    // look at.
    if (!KindOf<TQuickStrikeKind>(strikes).quick_strike_entries.empty()) {
        EXPECT_FALSE(KindOf<TQuickStrikeKind>(strikes).quick_strike_entries[0].symbol.empty());
    }

    // The form does not free its alert windows, so the test does, after the last use of strikes
    // and leaders.
    for (TAlertForm* window : form.AlertWindows())
        delete window;
}
} // namespace
