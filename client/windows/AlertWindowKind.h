#pragma once

#include "ColorTools.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

class TAlertForm;
class TAlertGrid;
class THalvikTopListFullGrid;
class TIniFile;
class tHashTable;

// The layout of an alert window, chosen by its "display" key: one object per
// window that owns its grid and its entries and carries out what differs
// between layouts. The window forwards alerts, Clear Window and its
// one-second tick to it.
class TAlertWindowKind {
public:
    virtual ~TAlertWindowKind() = default;

    // The kind's list maintenance for one alert of the window's subscription.
    virtual void Apply(const tHashTable& alert) = 0;
    // Clear Window: empties a rolling list. Kinds that show the server's whole
    // list or set keep it, which is the default.
    virtual void Clear() { }
    // The window's one-second tick: entries expire, a waiting sort is done.
    virtual void Tick() { }

    // The grid that shows the entries, a child of the window.
    virtual TAlertGrid& Grid() const = 0;
    // The full top list's grid, which the Freeze and Sort Now commands steer;
    // null for every other kind.
    virtual THalvikTopListFullGrid* FullTopListGrid() const { return nullptr; }

    // The symbols the kind lists, in list order (newest or first row first).
    virtual std::size_t ListedCount() const = 0;
    virtual std::string ListedSymbol(std::size_t index) const = 0;
};

// What a kind is built from: the window being configured, which it fills with
// its grid and its menu, and the window's section of the configuration file.
struct TAlertWindowKindSetup {
    TAlertForm& Window;
    const TIniFile& Ini;
    const std::string& Section;
    // The section's "color", which most kinds give their grid's text.
    TColor Color;
};

// One row of the table of kinds: the short name benchmarks and tests use, the
// "display" value that chooses it (matched exactly, case included) and how to
// build it.
struct TAlertWindowKindRow {
    const char* Name;
    const char* Display;
    std::unique_ptr<TAlertWindowKind> (*Make)(const TAlertWindowKindSetup& setup);
};

// Every kind, the quick-strike kind first: it is also what any "display"
// value no row names gives.
std::span<const TAlertWindowKindRow> AlertWindowKinds();
const TAlertWindowKindRow& AlertWindowKindOfDisplay(const std::string& display);
