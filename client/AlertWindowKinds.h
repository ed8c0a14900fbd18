#pragma once

#include "ColorTools.h"

#include <string>

class TAlertForm;
class TIniFile;
class tHashTable;

// One unit per window kind. Create builds the kind's grid and menu in a window
// being configured; Apply runs the kind's list maintenance for one alert of
// the window's subscription; Clear empties the rolling list the Clear Window
// command empties. The window dispatches to these with one line per kind.

namespace QuickStrikeKind {
void Create(TAlertForm& window, TColor color);
// Alerts for symbols on the exclude list are dropped here.
void Apply(TAlertForm& window, const tHashTable& alert);
void Clear(TAlertForm& window);
} // namespace QuickStrikeKind

namespace SymbolOnlyKind {
void Create(TAlertForm& window, TColor color);
void Apply(TAlertForm& window, const tHashTable& alert);
void Clear(TAlertForm& window);
} // namespace SymbolOnlyKind

namespace PointsListKind {
void Create(TAlertForm& window, TColor color);
void Apply(TAlertForm& window, const tHashTable& alert);
} // namespace PointsListKind

namespace SimpleListKind {
void Create(TAlertForm& window, TColor color);
void Apply(TAlertForm& window, const tHashTable& alert);
void Clear(TAlertForm& window);
} // namespace SimpleListKind

// "set": the grid's fourth header comes from the section's "extra" text;
// Tick drops the entries whose last add is two minutes old.
namespace BollingerKind {
void Create(TAlertForm& window, const std::string& extra);
void Apply(TAlertForm& window, const tHashTable& alert);
void Tick(TAlertForm& window);
} // namespace BollingerKind

// The two unbounded simple lists: no Clear Window, no menu.
namespace ZandorSimpleListKind {
void Create(TAlertForm& window, TColor color);
void Apply(TAlertForm& window, const tHashTable& alert);
} // namespace ZandorSimpleListKind

namespace GrollaSimpleListKind {
void Create(TAlertForm& window, TColor color);
void Apply(TAlertForm& window, const tHashTable& alert);
} // namespace GrollaSimpleListKind

// "halvik": the full top list. Create also reads the section's "columns" and
// "ignore_sort_timer" and puts Freeze and Sort Now within reach; Tick gives a
// waiting list its due re-sort.
namespace HalvikKind {
void Create(TAlertForm& window, const TIniFile& ini, const std::string& section);
void Apply(TAlertForm& window, const tHashTable& alert);
void Tick(TAlertForm& window);
} // namespace HalvikKind
