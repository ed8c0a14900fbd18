/*
 * Shows alerts as tray messages and remembers the window id of the latest one, which a click
 * passes to OnActivated.
 */
#include "TrayNotifier.h"

#include "ProductIdentity.h"

TTrayNotifier::TTrayNotifier(QSystemTrayIcon* tray)
    : m_tray(tray)
{
    if (m_tray) {
        QObject::connect(m_tray, &QSystemTrayIcon::messageClicked, m_tray, [this] {
            if (OnActivated && !m_lastWindowId.empty())
                OnActivated(m_lastWindowId);
        });
    }
}

QString TTrayNotifier::Unavailable() const
{
    if (!m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
        return QStringLiteral("No system tray to show notifications in");
    if (!QSystemTrayIcon::supportsMessages())
        return QStringLiteral("The system tray does not show messages");
    return {};
}

void TTrayNotifier::Show(const std::string& windowId, const QString& text)
{
    // The QPointer is null when no icon was given and also once the icon has been deleted.
    if (!m_tray)
        return;
    // Stored before the message appears, so a click finds its window.
    m_lastWindowId = windowId;
    m_tray->showMessage(ApplicationTitle(), text, QSystemTrayIcon::Information);
}
