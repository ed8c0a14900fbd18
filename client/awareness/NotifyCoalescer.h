#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Gathers the alerts of each window into at most one notification every five
// seconds: the first alert after a quiet spell is shown at once, the ones
// that follow within five seconds of it wait and are shown together when the
// five seconds are up ("3 new alerts in New Highs: AAPL, MSFT, IBM"). Times
// are milliseconds on a monotonic clock.
class TNotifyCoalescer {
public:
    static constexpr std::int64_t GapMs = 5000;
    // Symbols named in one notification; more are summed up as "…".
    static constexpr int MaxNamedSymbols = 8;

    struct TNotice {
        std::string WindowId;
        QString Text;
    };

    // One alert in a window; returns the notice to show now, if any.
    std::optional<TNotice> Add(const std::string& windowId, const QString& title,
        const std::vector<QString>& symbols, std::int64_t nowMs);
    // The waiting notices whose five seconds are up, taken out.
    std::vector<TNotice> TakeDue(std::int64_t nowMs);
    // When the next waiting notice is due; nothing when none waits.
    std::optional<std::int64_t> NextDueMs() const;
    // Forgets what waits for the window (its notifications were turned off).
    void Drop(const std::string& windowId);

    static QString NoticeText(int alerts, const QString& title, const QStringList& symbols);

private:
    struct TWindowState {
        std::optional<std::int64_t> LastShownMs;
        int Waiting = 0;
        QString Title;
        QStringList Symbols;
    };
    static TNotice Take(const std::string& windowId, TWindowState& state, std::int64_t nowMs);

    std::map<std::string, TWindowState> m_windows;
};
