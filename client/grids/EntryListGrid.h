#pragma once

#include "AlertGrid.h"
#include "EntryList.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// A grid whose data row r shows entry r - 1 of one entry list: it keeps the
// snapshot that SetEntries hands it and answers the entry hooks from it, so
// each grid supplies only its columns and colours.
template <class TEntry> class TEntryListGrid : public TAlertGrid {
public:
    using TEntries = TEntryList<TEntry>;
    using TAlertGrid::TAlertGrid;

    // Takes a snapshot of the window's list and repaints what changed; while
    // the grid holds still, keeps it aside until the grid catches up. The
    // list it has already is no change.
    void SetEntries(const TEntries& list, TListChange change = TListChange::Alert)
    {
        const TEntries& last = m_waiting ? *m_waiting : m_entries;
        if (list.SameAs(last))
            return;
        const std::optional<std::size_t> added = list.PushedFrontSince(last);
        const int alerts = change == TListChange::Window ? 0 : added ? static_cast<int>(*added) : 1;
        if (HoldBack(alerts)) {
            m_waiting = list;
            return;
        }
        m_waiting.reset();
        Show(list);
    }
    const TEntries& Entries() const { return m_entries; }

protected:
    void CatchUp() override
    {
        if (std::optional<TEntries> waiting = std::exchange(m_waiting, std::nullopt))
            Show(*waiting);
    }
    const TEntry& Entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    int EntryCount() const override { return m_entries.Count(); }
    std::string EntrySymbol(int index) const override { return Entry(index).symbol; }

private:
    void Show(const TEntries& list)
    {
        if (const std::optional<std::size_t> pushed = list.PushedFrontSince(m_entries)) {
            m_entries = list;
            EntriesPushed(m_entries.Count(), static_cast<int>(*pushed));
            return;
        }
        const std::optional<std::string> current = CurrentSymbol();
        const TEntries old = std::exchange(m_entries, list);
        EntriesReplaced(
            m_entries.Count(), old.Count(),
            [&](int index) {
                const std::size_t at = static_cast<std::size_t>(index);
                if constexpr (requires(const TEntry& entry) { SameOnScreen(entry, entry); })
                    return SameOnScreen(old[at], m_entries[at]);
                else
                    return false;
            },
            current);
    }

    TEntries m_entries;
    // The newest list, while the grid holds still.
    std::optional<TEntries> m_waiting;
};
