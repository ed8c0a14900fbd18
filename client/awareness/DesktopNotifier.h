#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QSystemTrayIcon;

// Shows a desktop notification for an alert window, without taking the focus:
// the freedesktop notification service on Linux, the system tray's message on
// Windows.
class TDesktopNotifier {
public:
    virtual ~TDesktopNotifier() = default;
    // Empty when notifications can be shown; otherwise why not, for the menu.
    virtual QString Unavailable() const = 0;
    // Shows the text for the window, in place of the window's earlier
    // notification where the service can replace one.
    virtual void Show(const std::string& windowId, const QString& text) = 0;

    // The user activated the window's notification.
    std::function<void(const std::string& windowId)> OnActivated;
};

// The platform's notifier: the freedesktop service on the session bus where
// Qt's D-Bus module is built (not on Windows), else the tray's message, which
// needs the tray icon (null: none, so notifications are unavailable).
std::unique_ptr<TDesktopNotifier> MakeDesktopNotifier(QSystemTrayIcon* tray);
