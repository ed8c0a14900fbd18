#pragma once

#include "LinkGroupsUnit.h"
#include "Screens.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QWidget;
class TAlertForm;
class TMainForm;

// Named layouts, the layout of each set of screens, Reset Window Positions and
// the windows' link colours, for a main window and its alert windows. Made
// once the main window has restored the live placement; it then takes over the
// layout buttons of the Windows tab, gives every alert window its link colour
// (kept as "LinkColour" in the window's section) and applies the layout known
// for the screens at hand. Whenever the screens change it does so again: a
// known set of screens gets its layout, an unknown one keeps the placement and
// brings back any window left off every screen.
class TWindowLayouts {
public:
    TWindowLayouts(TMainForm& mainForm, std::unique_ptr<TScreens> screens);
    ~TWindowLayouts();
    TWindowLayouts(const TWindowLayouts&) = delete;
    TWindowLayouts& operator=(const TWindowLayouts&) = delete;

    QStringList LayoutNames() const;
    // Keeps the current placement of every window, the main window's position
    // and the alert font under that name (an empty name does nothing), and
    // makes it the layout of the screens at hand.
    void SaveLayoutAs(const QString& name);
    // Applies the layout at once; false when there is none of that name.
    bool LoadLayout(const QString& name);
    void DeleteLayout(const QString& name);
    // Every shown alert window onto the main window's screen, side by side in
    // a grid of equal cells, none covering another; a window larger than its
    // cell shrinks to it.
    void ResetWindowPositions();
    // What happens when the screens change.
    void ApplyScreenSetup();

    TLinkGroups& LinkGroups() { return m_linkGroups; }
    // Asks for a new layout's name; empty when the user cancels.
    std::function<QString(QWidget* parent)> AskLayoutName;

private:
    void ConnectButtons();
    void FillLayoutMenu(QMenu* menu, bool forLoading);
    void ApplyLiveLayout();
    void KeepOnScreens();
    void WriteLivePlacement();

    TMainForm& m_mainForm;
    std::unique_ptr<TScreens> m_screens;
    TLinkGroups m_linkGroups;
};
