#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// A private D-Bus session bus for one test: a dbus-daemon started on its own
// address in a temporary folder, stopped when the test ends. Tests skip with
// a message when no dbus-daemon is installed.
class SessionBusFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new connection to the test's bus under the given connection name.
    QDBusConnection Connect(const QString& name) const;
    const QString& Address() const { return m_address; }
    // Stops and resumes the bus's daemon (SIGSTOP, SIGCONT): a stuck bus, on
    // which every call waits until it times out. The test ends it resumed.
    void PauseBus();
    void ResumeBus();

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    bool m_paused = false;
};
