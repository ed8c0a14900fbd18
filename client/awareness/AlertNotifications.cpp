/*
 * Feeds alerts from windows with notifications enabled into a coalescer and shows what it
 * releases, either at once in AlertDelivered or later through ShowDue. Without a notifier, neither
 * shows anything.
 */
#include "AlertNotifications.h"

#include "DesktopNotifier.h"

TAlertNotifications::TAlertNotifications(TDesktopNotifier* notifier)
    : m_notifier(notifier)
{ }

void TAlertNotifications::SetEnabled(const std::string& windowId, bool enabled)
{
    if (enabled) {
        m_enabled.insert(windowId);
        return;
    }
    m_enabled.erase(windowId);
    // ShowDue does not check whether a window is enabled, so its pending notices must leave the
    // coalescer here.
    m_coalescer.Drop(windowId);
}

QString TAlertNotifications::Unavailable() const
{
    return m_notifier ? m_notifier->Unavailable() : QStringLiteral("No desktop notifications in this build");
}

void TAlertNotifications::AlertDelivered(const std::string& windowId, const QString& title,
    const std::vector<std::string>& symbols, std::int64_t nowMs)
{
    if (!m_notifier || !Enabled(windowId))
        return;
    if (const auto notice = m_coalescer.Add(windowId, title, symbols, nowMs))
        m_notifier->Show(notice->WindowId, notice->Text);
}

void TAlertNotifications::ShowDue(std::int64_t nowMs)
{
    if (!m_notifier)
        return;
    for (const TNotifyCoalescer::TNotice& notice : m_coalescer.TakeDue(nowMs))
        m_notifier->Show(notice.WindowId, notice.Text);
}
