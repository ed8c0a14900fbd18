#include "NotifyCoalescer.h"

std::optional<TNotifyCoalescer::TNotice> TNotifyCoalescer::Add(
    const std::string& windowId, const QString& title, const std::vector<QString>& symbols, std::int64_t nowMs)
{
    TWindowState& state = m_windows[windowId];
    ++state.Waiting;
    state.Title = title;
    for (const QString& symbol : symbols) {
        if (!symbol.isEmpty() && !state.Symbols.contains(symbol))
            state.Symbols.append(symbol);
    }
    if (state.Waiting == 1 && (!state.LastShownMs || nowMs - *state.LastShownMs >= GapMs))
        return Take(windowId, state, nowMs);
    return std::nullopt;
}

std::vector<TNotifyCoalescer::TNotice> TNotifyCoalescer::TakeDue(std::int64_t nowMs)
{
    std::vector<TNotice> due;
    for (auto& [windowId, state] : m_windows) {
        if (state.Waiting > 0 && (!state.LastShownMs || nowMs - *state.LastShownMs >= GapMs))
            due.push_back(Take(windowId, state, nowMs));
    }
    return due;
}

std::optional<std::int64_t> TNotifyCoalescer::NextDueMs() const
{
    std::optional<std::int64_t> next;
    for (const auto& [windowId, state] : m_windows) {
        if (state.Waiting == 0)
            continue;
        const std::int64_t due = state.LastShownMs ? *state.LastShownMs + GapMs : 0;
        if (!next || due < *next)
            next = due;
    }
    return next;
}

void TNotifyCoalescer::Drop(const std::string& windowId)
{
    m_windows.erase(windowId);
}

QString TNotifyCoalescer::NoticeText(int alerts, const QString& title, const QStringList& symbols)
{
    QString text = alerts == 1 ? QStringLiteral("1 new alert in %1").arg(title)
                               : QStringLiteral("%1 new alerts in %2").arg(alerts).arg(title);
    if (symbols.isEmpty())
        return text;
    QStringList named = symbols.mid(0, MaxNamedSymbols);
    if (symbols.size() > MaxNamedSymbols)
        named.append(QStringLiteral("…"));
    return text + QStringLiteral(": ") + named.join(QStringLiteral(", "));
}

TNotifyCoalescer::TNotice TNotifyCoalescer::Take(const std::string& windowId, TWindowState& state, std::int64_t nowMs)
{
    TNotice notice { windowId, NoticeText(state.Waiting, state.Title, state.Symbols) };
    state.Waiting = 0;
    state.Symbols.clear();
    state.LastShownMs = nowMs;
    return notice;
}
