/*
 * Decides for each window whether an alert becomes a notice now or waits, and builds the notice's
 * text. Add counts the alert and keeps its symbols; Take turns what was gathered into a notice and
 * begins a new span, called from Add or later from TakeDue. No timer runs here: a waiting notice
 * comes out only when the caller uses TakeDue, and NextDueMs says when that is worthwhile.
 */
#include "NotifyCoalescer.h"

#include "SystemText.h"

#include <algorithm>
#include <string_view>

namespace {

// A character of the system's code page takes at most four bytes.
constexpr std::size_t MaxSymbolBytes = 4 * (TNotifyCoalescer::MaxSymbolChars + 1);
const QString Ellipsis = QStringLiteral("\u2026");

// The text cut to at most that many characters, the last of them "…" when cut.
QString Cut(const QString& text, int characters)
{
    if (text.size() <= characters)
        return text;
    // The ellipsis takes one of the places: "ABCDEF" cut to 4 gives "ABC…". A surrogate pair that
    // would be split is left out whole.
    qsizetype keep = characters - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + Ellipsis;
}

} // namespace

std::optional<TNotifyCoalescer::TNotice> TNotifyCoalescer::Add(const std::string& windowId,
    const QString& title, const std::vector<std::string>& symbols, std::int64_t nowMs)
{
    TWindowState& state = m_windows[windowId];
    ++state.Waiting;
    // The latest title wins, so a window renamed during a span is shown under its new name.
    state.Title = title;
    Remember(state, symbols);
    // A count of 1 means nothing waited before. With a notice shown at 1000 and alerts at 3000 and
    // 6500, the second finds a count of 2 and leaves both to TakeDue.
    if (state.Waiting == 1 && (!state.LastShownMs || nowMs - *state.LastShownMs >= GapMs))
        return Take(windowId, state, nowMs);
    return std::nullopt;
}

void TNotifyCoalescer::Remember(TWindowState& state, const std::vector<std::string>& symbols)
{
    for (const std::string& symbol : symbols) {
        // Full, with others already seen: nothing an alert brings changes the text.
        if (state.More)
            return;
        if (symbol.empty())
            continue;
        // Cut before comparing, as the stored names are cut too; symbols that agree in their first
        // 68 bytes count as one.
        const std::string_view kept = std::string_view(symbol).substr(0, MaxSymbolBytes);
        if (std::find(state.Named.begin(), state.Named.end(), kept) != state.Named.end())
            continue;
        if (state.Named.size() < static_cast<std::size_t>(MaxNamedSymbols))
            state.Named.emplace_back(kept);
        else
            state.More = true;
    }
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
        // A notice shown at 1000 makes the next one due at 6000, however late its alerts came.
        const std::int64_t due = state.LastShownMs ? *state.LastShownMs + GapMs : 0;
        if (!next || due < *next)
            next = due;
    }
    return next;
}

void TNotifyCoalescer::Drop(const std::string& windowId)
{
    // The time of the last notice goes too, so the window's next alert is shown at once.
    m_windows.erase(windowId);
}

QString TNotifyCoalescer::NoticeText(
    std::int64_t alerts, const QString& title, const QStringList& named, bool more)
{
    const QString shownTitle = Cut(title, MaxTitleChars);
    // The title is filled in last, so a "%1" inside it stays plain text.
    QString text = alerts == 1 ? QStringLiteral("1 new alert in %1").arg(shownTitle)
                               : QStringLiteral("%1 new alerts in %2").arg(alerts).arg(shownTitle);
    if (named.isEmpty())
        return text;
    QStringList parts;
    for (const QString& symbol : named.mid(0, MaxNamedSymbols))
        parts.append(Cut(symbol, MaxSymbolChars));
    if (more || named.size() > MaxNamedSymbols)
        parts.append(Ellipsis);
    // With the present limits the text reaches at most 229 characters, even with a 19-digit count,
    // so this cut matters only if a limit is raised.
    return Cut(text + QStringLiteral(": ") + parts.join(QStringLiteral(", ")), MaxSummaryChars);
}

TNotifyCoalescer::TNotice TNotifyCoalescer::Take(const std::string& windowId, TWindowState& state, std::int64_t nowMs)
{
    QStringList named;
    // Asks for one character more than is shown, so Cut can tell a symbol of 16, kept whole, from
    // a longer one, which becomes 15 and "…".
    for (const std::string& symbol : state.Named)
        named.append(FromSystemTextPrefix(symbol, MaxSymbolChars + 1));
    TNotice notice { windowId, NoticeText(state.Waiting, state.Title, named, state.More) };
    state.Waiting = 0;
    state.Named.clear();
    state.More = false;
    // The next five seconds run from this showing, not from the first alert that waited.
    state.LastShownMs = nowMs;
    return notice;
}
