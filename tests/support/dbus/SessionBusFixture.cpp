/*
 * Runs a dbus-daemon as a child process for the length of a test. SetUp starts it and reads its
 * address from standard output, Connect opens named connections to that address, and TearDown
 * closes them before it stops the daemon. Connect is of use only after SetUp has read the address.
 */
#include "SessionBusFixture.h"

#include "EventLoop.h"

#include <QStandardPaths>

#include <signal.h>

void SessionBusFixture::SetUp()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon): no bus to test notifications on";
    // The daemon prints the address it listens on, then runs until stopped.
    m_daemon.setProgram(daemon);
    m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
        QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:tmpdir=/tmp") });
    m_daemon.start();
    ASSERT_TRUE(m_daemon.waitForStarted(10'000)) << m_daemon.errorString().toStdString();
    // Waits for a whole line, since readLine could otherwise return only part of the address.
    ASSERT_TRUE(RunEventLoopUntil([this] { return m_daemon.canReadLine(); }, 10'000))
        << "dbus-daemon printed no address: " << m_daemon.readAllStandardError().toStdString();
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    ASSERT_FALSE(m_address.isEmpty());
}

void SessionBusFixture::TearDown()
{
    // A stopped process does not act on SIGTERM until it is continued, so a daemon left paused
    // would sit out the five seconds and have to be killed.
    ResumeBus();
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection SessionBusFixture::Connect(const QString& name) const
{
    // Qt keeps a named connection open until it is disconnected by name, so TearDown needs the
    // list.
    const_cast<QStringList&>(m_connections).append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

void SessionBusFixture::PauseBus()
{
    ASSERT_EQ(::kill(static_cast<pid_t>(m_daemon.processId()), SIGSTOP), 0);
    m_paused = true;
}

void SessionBusFixture::ResumeBus()
{
    // TearDown calls this even when no daemon started. processId() is then 0, and kill() with pid
    // 0 would signal the test's own process group.
    if (m_paused)
        ::kill(static_cast<pid_t>(m_daemon.processId()), SIGCONT);
    m_paused = false;
}
