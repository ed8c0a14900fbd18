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
// five seconds are up ("3 new alerts in New Highs: AAPL, MSFT, IBM"). Only
// what the notification shows is kept, the first symbols and the count, so an
// alert costs the same however many distinct symbols a span brings. Times are
// milliseconds on a monotonic clock.
class TNotifyCoalescer {
public:
    static constexpr std::int64_t GapMs = 5000;
    // Symbols named in one notification; more are summed up as "…".
    static constexpr int MaxNamedSymbols = 8;
    // A longer symbol or title is cut and ends in "…"; a notification's text
    // is never longer than MaxSummaryChars.
    static constexpr int MaxSymbolChars = 16;
    static constexpr int MaxTitleChars = 48;
    static constexpr int MaxSummaryChars = 240;

    struct TNotice {
        std::string WindowId;
        QString Text;
    };

    // One alert in a window with the symbols it carries, in the system's code
    // page; returns the notice to show now, if any.
    std::optional<TNotice> Add(const std::string& windowId, const QString& title,
        const std::vector<std::string>& symbols, std::int64_t nowMs);
    // The waiting notices whose five seconds are up, taken out.
    std::vector<TNotice> TakeDue(std::int64_t nowMs);
    // When the next waiting notice is due; nothing when none waits.
    std::optional<std::int64_t> NextDueMs() const;
    // Forgets what waits for the window (its notifications were turned off).
    void Drop(const std::string& windowId);

    // The text for that many alerts: the symbols named, "…" after them when
    // there were more, every part cut to its length.
    static QString NoticeText(std::int64_t alerts, const QString& title, const QStringList& named, bool more);

private:
    struct TWindowState {
        std::optional<std::int64_t> LastShownMs;
        std::int64_t Waiting = 0;
        QString Title;
        // The first distinct symbols of the span, each cut to the bytes that
        // can hold MaxSymbolChars characters, and whether others came too.
        std::vector<std::string> Named;
        bool More = false;
    };
    static void Remember(TWindowState& state, const std::vector<std::string>& symbols);
    static TNotice Take(const std::string& windowId, TWindowState& state, std::int64_t nowMs);

    std::map<std::string, TWindowState> m_windows;
};
