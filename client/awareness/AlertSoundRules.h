#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// When an alert makes a sound, so that a burst never turns into noise: a
// window sounds at most once a second, a symbol the window had within the last
// minute does not sound again, and the alerts of a burst give one sound (the
// first; the rest fall within its second). Windows are independent. Times are
// milliseconds on a monotonic clock.
class TAlertSoundRules {
public:
    static constexpr std::int64_t WindowGapMs = 1000;
    static constexpr std::int64_t RepeatMs = 60'000;

    // One alert in a window with the symbols it carries (one, or a whole list).
    // Returns the symbol to sound for: the first one the window has not had
    // within the minute, when the window's last sound is a second old; else
    // nothing. Every symbol counts as had from now on, sounded or not.
    std::optional<std::string> Decide(
        const std::string& windowId, const std::vector<std::string>& symbols, std::int64_t nowMs);

private:
    struct TWindowState {
        std::optional<std::int64_t> LastSoundMs;
        std::map<std::string, std::int64_t> LastSeenMs;
        std::int64_t NextPruneMs = 0;
    };
    static void Prune(TWindowState& state, std::int64_t nowMs);

    std::map<std::string, TWindowState> m_windows;
};
