#pragma once

#include <QString>
#include <QStringList>

class TPlacementStore;

// Named layouts in the user's settings, beside the live placement. A layout
// is a copy of every alert window's own section ("Window:" + id: its
// placement and every choice kept there) and of the main window's position
// and the alert font, in the section "Layout:" + the name (escaped as window
// ids are). The live sections keep their meaning, so a program that knows no
// layouts reads the same settings as before. The section "ScreenSetups" keeps,
// for each set of screens (ScreenSetKey), the layout last used with it.
namespace LayoutStore {

// The layouts' names, sorted.
QStringList Names(const TPlacementStore& store);
bool Exists(const TPlacementStore& store, const QString& name);
// Copies the live sections of these windows and the main window's values into
// the layout, replacing one of the same name.
void Save(TPlacementStore& store, const QString& name, const QStringList& windowSections);
// Replaces the live sections with the layout's copies: each window section the
// layout holds, and the main window's values. False, and nothing changed,
// when there is no such layout.
bool Restore(TPlacementStore& store, const QString& name);
// Removes the layout and every screen set that named it.
void Remove(TPlacementStore& store, const QString& name);

// The layout last used with that set of screens; empty when none is known.
QString ForScreens(const TPlacementStore& store, const QString& screenSetKey);
void RememberForScreens(TPlacementStore& store, const QString& screenSetKey, const QString& name);

} // namespace LayoutStore
