#pragma once

#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <optional>

class QDBusMessage;

// Notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection. Each notification
// offers the "default" action; the service's ActionInvoked for it activates
// the window. A window's new notification replaces its earlier one.
//
// Nothing here waits for the bus: whether the service runs (or can be
// started on demand) is asked once without waiting for the answer, and a
// service watcher keeps it up to date, so a stuck bus never holds up the
// program's start or a menu. Its coming and going is one debug line each,
// and so is the first failed notification after one that worked.
class TFreedesktopNotifier final : public QObject, public TDesktopNotifier {
    Q_OBJECT
public:
    static constexpr const char* Service = "org.freedesktop.Notifications";
    static constexpr const char* Path = "/org/freedesktop/Notifications";

    // appName and desktopEntry name the program to the service.
    TFreedesktopNotifier(const QDBusConnection& bus, QString appName, QString desktopEntry);

    QString Unavailable() const override;
    void Show(const std::string& windowId, const QString& text) override;
    // The service's id of the window's notification on show; 0 when none is.
    uint NotificationId(const std::string& windowId) const;

private slots:
    void ActionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void NotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    void AskBus();
    void OwnerChanged(const QString& owner);
    bool FromService(const QDBusMessage& message) const;
    // Whether both answers of the bus are in.
    bool Known() const { return m_owner && m_activatable; }
    bool Reachable() const { return !m_owner->isEmpty() || *m_activatable; }

    QDBusConnection m_bus;
    QString m_appName;
    QString m_desktopEntry;
    // The unique name of the service's process, empty while none owns it;
    // nothing until the bus has answered.
    std::optional<QString> m_owner;
    std::optional<bool> m_activatable;
    bool m_failureLogged = false;
    std::map<uint, std::string> m_windowOfId;
    std::map<std::string, uint> m_idOfWindow;
};
