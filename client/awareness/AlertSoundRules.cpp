#include "AlertSoundRules.h"

std::optional<std::string> TAlertSoundRules::Decide(
    const std::string& windowId, const std::vector<std::string>& symbols, std::int64_t nowMs)
{
    TWindowState& state = m_windows[windowId];
    Prune(state, nowMs);
    std::optional<std::string> fresh;
    for (const std::string& symbol : symbols) {
        if (symbol.empty())
            continue;
        const auto seen = state.LastSeenMs.find(symbol);
        const bool repeated = seen != state.LastSeenMs.end() && nowMs - seen->second < RepeatMs;
        if (!repeated && !fresh)
            fresh = symbol;
        state.LastSeenMs[symbol] = nowMs;
    }
    if (!fresh)
        return std::nullopt;
    if (state.LastSoundMs && nowMs - *state.LastSoundMs < WindowGapMs)
        return std::nullopt;
    state.LastSoundMs = nowMs;
    return fresh;
}

void TAlertSoundRules::Prune(TWindowState& state, std::int64_t nowMs)
{
    // Symbols older than the repeat span no longer matter; dropping them once
    // a span keeps a window's memory to the symbols of about two minutes.
    if (nowMs < state.NextPruneMs)
        return;
    std::erase_if(state.LastSeenMs, [nowMs](const auto& seen) { return nowMs - seen.second >= RepeatMs; });
    state.NextPruneMs = nowMs + RepeatMs;
}
