#pragma once

#include "AlertWindowKind.h"
#include "BollingerGrid.h"
#include "GrollaGrid.h"
#include "HalvikGridFull.h"
#include "PointsTopListGrid.h"
#include "QuickStrikeGrid.h"
#include "SortedStringSet.h"
#include "SymbolOnlyGrid.h"
#include "ZandorGrid.h"

// The window kinds, one class each. A kind's constructor builds its grid in
// the window being configured, connects the grid's symbol hand-over to the
// window's, and picks the window's right-click menu; the grid belongs to the
// window's widgets, the entries to the kind.

// The default kind: every alert on top, newest first; alerts for symbols on
// the exclude list are dropped.
class TQuickStrikeKind : public TAlertWindowKind {
public:
    explicit TQuickStrikeKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    void Clear() override;
    TAlertGrid& Grid() const override { return *quick_strike_grid; }
    std::size_t ListedCount() const override { return quick_strike_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return quick_strike_entries[index].symbol; }

    TQuickStrikeGrid* quick_strike_grid;
    TQuickStrikeEntries quick_strike_entries;

private:
    const TSortedStringSet* m_excluded;
};

// "symbol": the same rolling list, shown as a field of symbols.
class TSymbolOnlyKind : public TAlertWindowKind {
public:
    explicit TSymbolOnlyKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    void Clear() override;
    TAlertGrid& Grid() const override { return *symbol_grid; }
    std::size_t ListedCount() const override { return symbol_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return symbol_entries[index].symbol; }

    TSymbolOnlyGrid* symbol_grid;
    TQuickStrikeEntries symbol_entries;
};

// "pointslist": the server's numbered top list, replaced as a whole, so the
// window offers no Clear Window.
class TPointsListKind : public TAlertWindowKind {
public:
    explicit TPointsListKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    TAlertGrid& Grid() const override { return *points_grid; }
    std::size_t ListedCount() const override { return points_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return points_entries[index].symbol; }

    TPointsTopListGrid* points_grid;
    TPointsTopListEntries points_entries;
};

// "simplelist": a rolling list in the points grid, with Clear Window.
class TSimpleListKind : public TPointsListKind {
public:
    explicit TSimpleListKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    void Clear() override;
};

// "set": the Bollinger set. The grid colours by sign, so the window's "color"
// does not apply; its fourth header comes from the section's "extra" text.
// Deletes and expiry empty the set (an entry whose last add is two minutes
// old leaves on the tick), so it has no Clear Window.
class TBollingerKind : public TAlertWindowKind {
public:
    explicit TBollingerKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    void Tick() override;
    TAlertGrid& Grid() const override { return *bollinger_grid; }
    std::size_t ListedCount() const override { return bollinger_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return bollinger_entries[index].symbol; }

    TBollingerGrid* bollinger_grid;
    TBollingerEntries bollinger_entries;
    TSortedStringSet bollinger_symbols;

private:
    TAlertForm& m_window;
};

// "zandor-simplelist": every alert stays for the window's life; no menu.
class TZandorSimpleListKind : public TAlertWindowKind {
public:
    explicit TZandorSimpleListKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    TAlertGrid& Grid() const override { return *zandor_grid; }
    std::size_t ListedCount() const override { return zandor_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return zandor_entries[index].symbol; }

    TZandorGrid* zandor_grid;
    TZandorEntries zandor_entries;
};

// "grolla-simplelist": every alert stays for the window's life; no menu.
class TGrollaSimpleListKind : public TAlertWindowKind {
public:
    explicit TGrollaSimpleListKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    TAlertGrid& Grid() const override { return *grolla_grid; }
    std::size_t ListedCount() const override { return grolla_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return grolla_entries[index].symbol; }

    TGrollaGrid* grolla_grid;
    TGrollaEntries grolla_entries;
};

// "halvik": the full top list. Reads the section's "columns" and
// "ignore_sort_timer", puts Freeze and Sort Now within reach, and on the tick
// gives a waiting list its due re-sort. The grid keeps white text: the
// window's colour does not apply.
class THalvikKind : public TAlertWindowKind {
public:
    explicit THalvikKind(const TAlertWindowKindSetup& setup);
    void Apply(const tHashTable& alert) override;
    void Tick() override;
    TAlertGrid& Grid() const override { return *halvik_grid; }
    THalvikTopListFullGrid* FullTopListGrid() const override { return halvik_grid; }
    std::size_t ListedCount() const override { return halvik_entries.size(); }
    std::string ListedSymbol(std::size_t index) const override { return halvik_entries[index].symbol; }

    THalvikTopListFullGrid* halvik_grid;
    THalvikTopListEntries halvik_entries;
};
