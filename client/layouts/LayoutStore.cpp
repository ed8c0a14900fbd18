/*
 * Keeps named copies of the live window sections and of a few main-window values in the same
 * settings store. Saving copies live sections into sections nested under the layout's own, and
 * restoring copies them back by the same paths. The functions hold no state between calls:
 * everything is read from and written to the store passed in. A layout counts as present only
 * while its section holds its own name, which listing and restoring both check.
 */
#include "LayoutStore.h"

#include "PlacementStore.h"

#include <algorithm>

namespace {

const QString LayoutPrefix = QStringLiteral("Layout:");
const QString MainSection = QStringLiteral("Main");
const QString WindowPrefix = QStringLiteral("Window:");
const QString ScreenSetups = QStringLiteral("ScreenSetups");
const QString NameKey = QStringLiteral("Name");
// What a layout keeps of the main section: not the user name.
const QStringList MainValues { QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("FontName"),
    QStringLiteral("FontSize") };

QString LayoutSection(const QString& name)
{
    return LayoutPrefix + TPlacementStore::EscapeSectionName(name);
}

QString Inside(const QString& section, const QString& sub)
{
    return section + QLatin1Char('/') + sub;
}

// Replaces one section with a copy of another, values only.
void CopySection(TPlacementStore& store, const QString& from, const QString& to)
{
    // Clearing the target first drops values the source lacks. The two sections must differ, or
    // the source would be gone before it is read.
    store.RemoveSection(to);
    for (const QString& name : store.ValueNames(from))
        store.WriteValue(to, name, store.ReadValue(from, name));
}

void CopyMainValues(TPlacementStore& store, const QString& from, const QString& to)
{
    for (const QString& name : MainValues) {
        const QVariant value = store.ReadValue(from, name);
        // A value missing at the source is removed at the target too, so no older setting lingers
        // there.
        if (value.isValid())
            store.WriteValue(to, name, value);
        else
            store.RemoveValue(to, name);
    }
}

} // namespace

namespace LayoutStore {

QStringList Names(const TPlacementStore& store)
{
    QStringList names;
    for (const QString& section : store.SectionNames(QString())) {
        if (!section.startsWith(LayoutPrefix))
            continue;
        const QString name = store.ReadString(section, NameKey, QString());
        // Skips a section whose stored name does not lead back to it, so each name listed can also
        // be found by Exists.
        if (!name.isEmpty() && LayoutSection(name) == section)
            names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool Exists(const TPlacementStore& store, const QString& name)
{
    return !name.isEmpty() && store.ReadString(LayoutSection(name), NameKey, QString()) == name;
}

void Save(TPlacementStore& store, const QString& name, const QStringList& windowSections)
{
    const QString layout = LayoutSection(name);
    store.RemoveSection(layout);
    store.WriteString(layout, NameKey, name);
    CopyMainValues(store, MainSection, Inside(layout, MainSection));
    // Sections passed here need the "Window:" prefix, since Restore skips others.
    for (const QString& section : windowSections)
        CopySection(store, section, Inside(layout, section));
}

bool Restore(TPlacementStore& store, const QString& name)
{
    if (!Exists(store, name))
        return false;
    const QString layout = LayoutSection(name);
    // For a layout Desk, "Window:7" is copied from "Layout:Desk/Window:7". Live windows the layout
    // does not hold stay as they are.
    for (const QString& section : store.SectionNames(layout)) {
        if (section.startsWith(WindowPrefix))
            CopySection(store, Inside(layout, section), section);
    }
    CopyMainValues(store, Inside(layout, MainSection), MainSection);
    return true;
}

void Remove(TPlacementStore& store, const QString& name)
{
    if (name.isEmpty())
        return;
    store.RemoveSection(LayoutSection(name));
    // Without this, ForScreens would go on returning the removed name.
    for (const QString& key : store.ValueNames(ScreenSetups)) {
        if (store.ReadString(ScreenSetups, key, QString()) == name)
            store.RemoveValue(ScreenSetups, key);
    }
}

QString ForScreens(const TPlacementStore& store, const QString& screenSetKey)
{
    return store.ReadString(ScreenSetups, screenSetKey, QString());
}

void RememberForScreens(TPlacementStore& store, const QString& screenSetKey, const QString& name)
{
    store.WriteString(ScreenSetups, screenSetKey, name);
}

} // namespace LayoutStore
