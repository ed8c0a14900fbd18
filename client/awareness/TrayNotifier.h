#pragma once

#include "DesktopNotifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

// Notifications as the system tray icon's messages; a click on the message
// activates the window of the last one shown.
class TTrayNotifier final : public TDesktopNotifier {
public:
    // The tray icon may be null; it must outlive the notifier.
    explicit TTrayNotifier(QSystemTrayIcon* tray);
    QString Unavailable() const override;
    void Show(const std::string& windowId, const QString& text) override;

private:
    QPointer<QSystemTrayIcon> m_tray;
    std::string m_lastWindowId;
};
