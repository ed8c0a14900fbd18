#pragma once

#include "ColorTools.h"

#include <string>

class QMenu;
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

// "halvik": the full top list. Create also reads the section's "columns" and
// "ignore_sort_timer" and puts Freeze and Sort Now within reach; Tick gives a
// waiting list its due re-sort.
namespace HalvikKind {
void Create(TAlertForm& window, const TIniFile& ini, const std::string& section);
void Apply(TAlertForm& window, const tHashTable& alert);
void Tick(TAlertForm& window);
} // namespace HalvikKind

// A layout this version has no grid for: the window shows a note, offers the
// given menu (or none) and drops its alerts.
namespace UnavailableKind {
void Create(TAlertForm& window, QMenu* menu);
} // namespace UnavailableKind
