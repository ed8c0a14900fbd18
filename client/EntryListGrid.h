#pragma once

#include "AlertGrid.h"
#include "EntryList.h"

#include <cstddef>
#include <string>

// A grid whose data row r shows entry r - 1 of one entry list: it keeps the
// snapshot that SetEntries hands it and answers the entry hooks from it, so
// each grid supplies only its columns and colours.
template <class TEntry> class TEntryListGrid : public TAlertGrid {
public:
    using TEntries = TEntryList<TEntry>;
    using TAlertGrid::TAlertGrid;

    // Takes a snapshot of the window's list and repaints.
    void SetEntries(const TEntries& list)
    {
        m_entries = list;
        EntriesChanged(m_entries.Count());
    }
    const TEntries& Entries() const { return m_entries; }

protected:
    const TEntry& Entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    int EntryCount() const override { return m_entries.Count(); }
    std::string EntrySymbol(int index) const override { return Entry(index).symbol; }

private:
    TEntries m_entries;
};
