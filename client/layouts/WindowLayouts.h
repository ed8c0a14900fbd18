#pragma once

#include "LinkGroupsUnit.h"
#include "Screens.h"

#include <QString>
#include <QStringList>
#include <QTimer>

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
// for the screens at hand. Whenever the set of screens changes to another it
// does so again: a known set of screens gets its layout, an unknown one keeps
// the placement and brings back any window left off every screen. A
// notification that leaves the set as it was (a panel that hides, a changed
// work area, a resolution switched and back) changes nothing: the screens are
// looked at once they have stayed as they are for ScreenSettleMs.
class TWindowLayouts {
public:
    static constexpr int ScreenSettleMs = 1500;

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
    // Whether the screens changed within the last ScreenSettleMs, and have
    // not been looked at yet.
    bool ScreenChangePending() const { return m_settle.isActive(); }
    // Looks at a pending change of the screens now.
    void SettleScreens();

    TLinkGroups& LinkGroups() { return m_linkGroups; }
    // Asks for a new layout's name; empty when the user cancels.
    std::function<QString(QWidget* parent)> AskLayoutName;

private:
    void ConnectButtons();
    void FillLayoutMenu(QMenu* menu, bool forLoading);
    void ApplyLiveLayout();
    void ApplyScreenSetup();
    void ScreensSettled();
    void KeepOnScreens();
    void WriteLivePlacement();

    TMainForm& m_mainForm;
    std::unique_ptr<TScreens> m_screens;
    // The set of screens the windows were last placed for (ScreenSetKey).
    QString m_screenSet;
    QTimer m_settle;
    TLinkGroups m_linkGroups;
};
