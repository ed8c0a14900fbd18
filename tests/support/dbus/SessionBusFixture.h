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

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
