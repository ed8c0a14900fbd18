#include "FreedesktopNotifier.h"

#include "DebugLog.h"
#include "SystemText.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace {

const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

} // namespace

TFreedesktopNotifier::TFreedesktopNotifier(const QDBusConnection& bus, QString appName, QString desktopEntry)
    : m_bus(bus)
    , m_appName(std::move(appName))
    , m_desktopEntry(std::move(desktopEntry))
{
    const QString service = QLatin1String(Service);
    const QString path = QLatin1String(Path);
    m_bus.connect(service, path, Interface, QStringLiteral("ActionInvoked"), this,
        SLOT(ActionInvoked(uint, QString)));
    m_bus.connect(service, path, Interface, QStringLiteral("NotificationClosed"), this,
        SLOT(NotificationClosed(uint, uint)));
}

QString TFreedesktopNotifier::Unavailable() const
{
    if (!m_bus.isConnected())
        return QStringLiteral("No D-Bus session bus to reach a notification service");
    const QDBusConnectionInterface* bus = m_bus.interface();
    const QString service = QLatin1String(Service);
    // A service started on demand is not running until the first call.
    if (bus && (bus->isServiceRegistered(service).value() || bus->activatableServiceNames().value().contains(service)))
        return {};
    return QStringLiteral("No desktop notification service (%1) is running").arg(service);
}

void TFreedesktopNotifier::Show(const std::string& windowId, const QString& text)
{
    const auto earlier = m_idOfWindow.find(windowId);
    const uint replaces = earlier == m_idOfWindow.end() ? 0U : earlier->second;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(Path), Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    // The window makes its own sound, if the user chose one.
    hints.insert(QStringLiteral("suppress-sound"), true);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    call << m_appName << replaces << m_desktopEntry << text << QString()
         << QStringList { DefaultAction, QStringLiteral("Show window") } << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, windowId](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            DebugLog("Desktop notification failed: " + ToSystemText(reply.error().message()));
            return;
        }
        const auto shown = m_idOfWindow.find(windowId);
        if (shown != m_idOfWindow.end())
            m_windowOfId.erase(shown->second);
        m_idOfWindow[windowId] = reply.value();
        m_windowOfId[reply.value()] = windowId;
    });
}

uint TFreedesktopNotifier::NotificationId(const std::string& windowId) const
{
    const auto found = m_idOfWindow.find(windowId);
    return found == m_idOfWindow.end() ? 0U : found->second;
}

void TFreedesktopNotifier::ActionInvoked(uint id, const QString& action)
{
    const auto found = m_windowOfId.find(id);
    if (found == m_windowOfId.end() || action != DefaultAction || !OnActivated)
        return;
    const std::string windowId = found->second;
    GuardedCall("FreedesktopNotifier, ActionInvoked", [this, &windowId] { OnActivated(windowId); });
}

void TFreedesktopNotifier::NotificationClosed(uint id, uint)
{
    const auto found = m_windowOfId.find(id);
    if (found == m_windowOfId.end())
        return;
    m_idOfWindow.erase(found->second);
    m_windowOfId.erase(found);
}
