// The whole client in process against the simulator: Mevra.ini, the main
// window, the session manager over real loopback TCP with zlib both ways, and
// alerts arriving in the grids' windows.
#include "AlertWindowUnit.h"
#include "EventLoop.h"
#include "MainWindow.h"
#include "TemporaryConfigHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
const QByteArray Windows = "[General]\n"
                           "window count=2\n"
                           "[Alert Window 0]\nsubscription=E2E_STRIKES\ntitle=Strikes\n"
                           "[Alert Window 1]\nsubscription=E2E_LEADERS\ntitle=Leaders\ndisplay=pointslist\n";

void WriteIni(const QByteArray& text)
{
    QFile ini(QStringLiteral("Mevra.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
}

// Types the text into the widget as key presses, as a user would.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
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
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST(EndToEndTest, LoginBringsAlertsIntoQuickStrikeAndPointsWindows)
{
    TemporaryConfigHome::Use();
    const QString previousDir = QDir::currentPath();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir::setCurrent(dir.path());
    WriteIni(Windows);

    const QString simulatorPath = QStringLiteral(RAVELLE_SIM_PATH);
    ASSERT_FALSE(simulatorPath.isEmpty()) << "the simulator was not built";
    QProcess simulator;
    simulator.start(simulatorPath,
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--config"),
            dir.filePath(QStringLiteral("Mevra.ini")), QStringLiteral("--rate"), QStringLiteral("20") });
    ASSERT_TRUE(simulator.waitForStarted(10000));
    QByteArray output;
    const QRegularExpression listening(QStringLiteral("listening on [^\\s]+:(\\d+)"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            output += simulator.readAllStandardOutput();
            match = listening.match(QString::fromLocal8Bit(output));
            return match.hasMatch() || simulator.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_TRUE(match.hasMatch()) << output.constData();

    // The session manager reads the address once, when the main window first asks for it.
    WriteIni(Windows + "[Connection]\naddress=127.0.0.1:" + match.captured(1).toLatin1() + "\n");
    TMainForm form;
    ASSERT_EQ(form.AlertWindows().size(), 2u);
    const TAlertForm& strikes = *form.AlertWindows()[0];
    const TAlertForm& leaders = *form.AlertWindows()[1];
    form.show();

    Type(form.UsernameEdit, QStringLiteral("trader"));
    Type(form.PasswordEdit, QStringLiteral("secret"));
    EXPECT_EQ(form.UsernameEdit->text(), QStringLiteral("trader"));
    Click(form.LoginButton);

    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return !strikes.quick_strike_entries.empty() && !leaders.points_entries.empty(); }, 20000))
        << output.constData() << simulator.readAllStandardOutput().constData();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            const QString status = form.StatusLabel->text();
            return status == QStringLiteral("Connected!") || status.startsWith(QStringLiteral("Working:  "));
        },
        10000))
        << form.StatusLabel->text().toStdString();
    if (!strikes.quick_strike_entries.empty()) {
        EXPECT_FALSE(strikes.quick_strike_entries[0].symbol.empty());
    }

    simulator.kill();
    simulator.waitForFinished(5000);
    QDir::setCurrent(previousDir);
}
} // namespace
