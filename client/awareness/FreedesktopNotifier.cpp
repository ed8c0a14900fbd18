/*
 * Sends notifications over D-Bus and leads the service's signals back to windows. The constructor
 * subscribes to the signals and asks the bus two questions; until both answers are in, Show sends
 * its call anyway. Each successful reply enters the notification's id in m_idOfWindow and
 * m_windowOfId, which mirror each other and must be changed together. Show reads the first to
 * replace a notification, the signal slots read the second to find the window. Replies arrive
 * through the event loop, so an id is known only some time after Show returns.
 */
#include "FreedesktopNotifier.h"

#include "DebugLog.h"
#include "SystemText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <utility>

namespace {

const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");

// A call to the bus itself, whose service name is also the name of its interface.
QDBusMessage BusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(BusService, BusPath, BusService, method);
}

} // namespace

TFreedesktopNotifier::TFreedesktopNotifier(const QDBusConnection& bus, QString appName, QString desktopEntry)
    : m_bus(bus)
    , m_appName(std::move(appName))
    , m_desktopEntry(std::move(desktopEntry))
{
    // Without a connection m_owner and m_activatable stay unset for good, which is why Unavailable
    // and Show test the connection first.
    if (!m_bus.isConnected())
        return;
    // Any sender's signals reach the slots, which keep those of the service's
    // owner: naming the service here would have Qt ask the bus for its owner
    // and wait for the answer.
    const QString path = QLatin1String(Path);
    // The slots are matched by their text at run time, so these signatures must follow the
    // declarations. The trailing QDBusMessage carries the sender that FromService checks.
    m_bus.connect(QString(), path, Interface, QStringLiteral("ActionInvoked"), this,
        SLOT(ActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), path, Interface, QStringLiteral("NotificationClosed"), this,
        SLOT(NotificationClosed(uint, uint, QDBusMessage)));
    // Set up before AskBus, so a change of owner while the question is under way is not missed.
    auto* watcher = new QDBusServiceWatcher(
        QLatin1String(Service), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) { OwnerChanged(owner); });
    AskBus();
}

void TFreedesktopNotifier::AskBus()
{
    QDBusMessage owner = BusCall(QStringLiteral("GetNameOwner"));
    owner << QLatin1String(Service);
    // The watcher is a child of this object, so no answer is handled after the notifier is
    // destroyed.
    auto* ownerWatcher = new QDBusPendingCallWatcher(m_bus.asyncCall(owner), this);
    connect(
        ownerWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            // The bus answers with an error when nobody owns the name; that is stored as an empty
            // owner, which counts as an answer, unlike an unset one.
            const QDBusPendingReply<QString> reply = *finished;
            // The watcher may have told already, and it is the later news.
            if (!m_owner)
                m_owner = reply.isError() ? QString() : reply.value();
        });
    // A service started on demand runs only from the first call on.
    auto* namesWatcher
        = new QDBusPendingCallWatcher(m_bus.asyncCall(BusCall(QStringLiteral("ListActivatableNames"))), this);
    connect(
        namesWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QStringList> reply = *finished;
            // An error counts as "cannot be started", so Known() can become true even when this
            // call fails.
            m_activatable = !reply.isError() && reply.value().contains(QLatin1String(Service));
        });
}

void TFreedesktopNotifier::OwnerChanged(const QString& owner)
{
    // Reachable reads both optionals and needs them set, so it is asked only when Known holds.
    const std::optional<bool> wasReachable = Known() ? std::optional<bool>(Reachable()) : std::nullopt;
    m_owner = owner;
    m_failureLogged = false;
    // Its notifications went with it.
    if (owner.isEmpty()) {
        m_windowOfId.clear();
        m_idOfWindow.clear();
    }
    // No line while the first answers are still out, nor when reachability is the same: a service
    // that can be started on demand stays reachable when its process ends.
    if (!wasReachable || *wasReachable == Reachable())
        return;
    DebugLog(Reachable()
            ? "The desktop notification service is running; notifications are shown again"
            : "The desktop notification service has gone; notifications are not shown until it is back");
}

QString TFreedesktopNotifier::Unavailable() const
{
    if (!m_bus.isConnected())
        return QStringLiteral("No D-Bus session bus to reach a notification service");
    if (!Known())
        return QStringLiteral("Still asking the session bus for a notification service");
    if (Reachable())
        return {};
    return QStringLiteral("No desktop notification service (%1) is running").arg(QLatin1String(Service));
}

void TFreedesktopNotifier::Show(const std::string& windowId, const QString& text)
{
    // Known to be gone: nothing would show it, and the change has been logged.
    if (!m_bus.isConnected() || (Known() && !Reachable()))
        return;
    const auto earlier = m_idOfWindow.find(windowId);
    // Zero tells the service that there is nothing to replace.
    const uint replaces = earlier == m_idOfWindow.end() ? 0U : earlier->second;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(Path), Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    // The window makes its own sound, if the user chose one.
    hints.insert(QStringLiteral("suppress-sound"), true);
    // The urgency hint has to travel as a byte; a plain int would be sent as a 32-bit integer. One
    // is normal urgency.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // The desktop entry also serves as the icon name, the text is the summary with an empty body,
    // and -1 leaves the display time to the service.
    call << m_appName << replaces << m_desktopEntry << text << QString()
         << QStringList { DefaultAction, QStringLiteral("Show window") } << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // windowId is captured by copy, since the caller's string may be gone when the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, windowId](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            if (!std::exchange(m_failureLogged, true))
                DebugLog("Desktop notification failed: " + ToSystemText(reply.error().message()));
            return;
        }
        m_failureLogged = false;
        // The old id must go first. If 9 takes the place of 7 and 7 stayed in m_windowOfId, a late
        // close signal for 7 would erase the window's entry for 9.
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

bool TFreedesktopNotifier::FromService(const QDBusMessage& message) const
{
    // Until an owner is known no signal is accepted, since there is no sender to compare with.
    return m_owner && !m_owner->isEmpty() && message.service() == *m_owner;
}

void TFreedesktopNotifier::ActionInvoked(uint id, const QString& action, const QDBusMessage& message)
{
    const auto found = m_windowOfId.find(id);
    if (!FromService(message) || found == m_windowOfId.end() || action != DefaultAction || !OnActivated)
        return;
    // A copy, because the handler may lead to changes in the map that remove the entry.
    const std::string windowId = found->second;
    GuardedCall("FreedesktopNotifier, ActionInvoked", [this, &windowId] { OnActivated(windowId); });
}

void TFreedesktopNotifier::NotificationClosed(uint id, uint, const QDBusMessage& message)
{
    const auto found = m_windowOfId.find(id);
    if (!FromService(message) || found == m_windowOfId.end())
        return;
    // The window's name is read through found, so its own entry is erased last.
    m_idOfWindow.erase(found->second);
    m_windowOfId.erase(found);
}
