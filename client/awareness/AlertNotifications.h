#pragma once

#include "NotifyCoalescer.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TDesktopNotifier;

// The desktop notifications of the alert windows that have them turned on,
// coalesced per window by TNotifyCoalescer and shown through the notifier.
class TAlertNotifications {
public:
    // The notifier may be null (notifications are unavailable) and must
    // outlive this object.
    explicit TAlertNotifications(TDesktopNotifier* notifier);

    void SetEnabled(const std::string& windowId, bool enabled);
    bool Enabled(const std::string& windowId) const { return m_enabled.contains(windowId); }
    // Why notifications cannot be shown; empty when they can.
    QString Unavailable() const;

    // An alert arrived in the window at nowMs on a monotonic clock.
    void AlertDelivered(const std::string& windowId, const QString& title,
        const std::vector<std::string>& symbols, std::int64_t nowMs);
    // Shows the waiting notices that are due.
    void ShowDue(std::int64_t nowMs);
    std::optional<std::int64_t> NextDueMs() const { return m_coalescer.NextDueMs(); }

private:
    TDesktopNotifier* m_notifier;
    TNotifyCoalescer m_coalescer;
    std::set<std::string> m_enabled;
};
