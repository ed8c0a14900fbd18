#pragma once

#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

// Notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection. Each notification
// offers the "default" action; the service's ActionInvoked for it activates
// the window. A window's new notification replaces its earlier one.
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
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QString m_appName;
    QString m_desktopEntry;
    std::map<uint, std::string> m_windowOfId;
    std::map<std::string, uint> m_idOfWindow;
};
