/*
 * Plays the desktop notification service from memory: Notify calls are stored and answered with an
 * id, and a click is sent back as a signal on the same connection.
 */
#include "FakeNotificationService.h"

#include <QDBusMessage>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationService::FakeNotificationService(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // The object is exported before the name is claimed, so a caller that finds the name finds the
    // object too. If the export fails, the name is not requested.
    m_registered = m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(Service);
}

FakeNotificationService::~FakeNotificationService()
{
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
}

void FakeNotificationService::InvokeAction(uint id, const QString& action)
{
    QDBusMessage signal = QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints,
    int expireTimeout)
{
    m_calls.push_back({ appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout });
    // A nonzero replacesId comes back unchanged and uses up no new id: calls with 0, 0, 1, 0
    // return 1, 2, 1, 3.
    return replacesId != 0 ? replacesId : m_nextId++;
}

QStringList FakeNotificationService::GetCapabilities()
{
    return { QStringLiteral("actions"), QStringLiteral("body") };
}
