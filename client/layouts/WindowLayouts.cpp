/*
 * Saves, loads and deletes named window layouts and chooses one when the set of screens changes.
 * The placement store stands between windows and layouts: saving first writes the windows' state
 * there and then hands the sections to LayoutStore, while loading has LayoutStore restore first
 * and then applies the store to the windows. Screen notifications only start a timer; when it runs
 * out, the new screens are compared with the last set, and a different set gets its remembered
 * layout or, failing that, windows moved back into view.
 */
#include "WindowLayouts.h"

#include "AlertWindowUnit.h"
#include "DebugLog.h"
#include "LayoutStore.h"
#include "MainWindow.h"
#include "PlacementStore.h"
#include "WindowPlacement.h"

#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

#include <cmath>

namespace {

const QString MainSection = QStringLiteral("Main");
const QString LinkColourKey = QStringLiteral("LinkColour");

// The work area the window mostly covers, or the nearest one.
QRect AreaOf(const QRect& window, const QList<QRect>& workAreas)
{
    // The window is moved in thought to where it would be fully visible, and the area holding that
    // top left corner is taken. If none holds it, the first area serves; with no areas at all the
    // result is an empty rectangle, which ResetWindowPositions checks for.
    const QPoint moved = FullyVisiblePosition(window, workAreas);
    const QRect placed(moved, window.size());
    for (const QRect& area : workAreas) {
        if (area.contains(placed.topLeft()))
            return area;
    }
    return workAreas.isEmpty() ? QRect() : workAreas.front();
}

} // namespace

TWindowLayouts::TWindowLayouts(TMainForm& mainForm, std::unique_ptr<TScreens> screens)
    : AskLayoutName([](QWidget* parent) {
        return QInputDialog::getText(parent, QStringLiteral("Save Layout As"), QStringLiteral("Layout name:"))
            .trimmed();
    })
    , m_mainForm(mainForm)
    , m_screens(std::move(screens))
{
    // Set before the windows are attached and their choices reloaded, so the handler is in place
    // for any colour change that follows.
    m_linkGroups.OnColourChanged = [](TAlertForm& window, const QString& name) {
        TPlacementStore store;
        store.WriteString(TPlacementStore::WindowSection(window.WindowId()), LinkColourKey, name);
    };
    for (TAlertForm* window : m_mainForm.AlertWindows()) {
        m_linkGroups.Attach(*window);
        // The reader looks the colour up in the store each time it is called and keeps no copy, so
        // it gets what the window's section holds at that moment. Without an entry it passes an
        // empty name.
        window->AddChoicesReader([this, window] {
            const TPlacementStore store;
            m_linkGroups.SetColour(*window,
                store.ReadString(TPlacementStore::WindowSection(window->WindowId()), LinkColourKey, {}));
        });
        window->ReloadChoices();
    }
    ConnectButtons();
    // Each notification starts the timer anew, so a burst is handled once: with a wait of 1500 ms,
    // changes at 0 and 1000 ms lead to a single look at 2500 ms.
    m_settle.setSingleShot(true);
    m_settle.setInterval(ScreenSettleMs);
    QObject::connect(&m_settle, &QTimer::timeout, &m_mainForm, [this] { ScreensSettled(); });
    m_screens->OnChanged = [this] { m_settle.start(); };
    // The key is taken before the first placement, so a later notification for the same screens
    // finds nothing new in ScreensSettled.
    m_screenSet = ScreenSetKey(m_screens->Geometries());
    ApplyScreenSetup();
}

TWindowLayouts::~TWindowLayouts()
{
    // m_settle is declared after m_screens and so is destroyed before it. Clearing the callback
    // keeps a late notification from starting a timer that no longer exists.
    m_screens->OnChanged = nullptr;
}

void TWindowLayouts::ConnectButtons()
{
    // AskLayoutName is called at the click, so a replacement set after construction is used. A
    // cancelled dialog gives an empty name, which SaveLayoutAs ignores.
    QObject::connect(m_mainForm.SaveLayoutButton, &QPushButton::clicked, &m_mainForm, [this] {
        GuardedCall(
            "WindowLayouts, SaveLayoutButtonClick", [this] { SaveLayoutAs(AskLayoutName(&m_mainForm)); });
    });
    QObject::connect(m_mainForm.ResetWindowPositionsButton, &QPushButton::clicked, &m_mainForm, [this] {
        GuardedCall("WindowLayouts, ResetWindowPositionsButtonClick", [this] { ResetWindowPositions(); });
    });
    for (const bool forLoading : { true, false }) {
        QPushButton* button = forLoading ? m_mainForm.LoadLayoutButton : m_mainForm.DeleteLayoutButton;
        auto* menu = new QMenu(button);
        menu->setObjectName(
            forLoading ? QStringLiteral("LoadLayoutMenu") : QStringLiteral("DeleteLayoutMenu"));
        menu->setAccessibleName(button->accessibleName());
        // The menu is filled each time it opens, so it lists the layouts saved or deleted since
        // the last time without anyone having to update it.
        QObject::connect(
            menu, &QMenu::aboutToShow, menu, [this, menu, forLoading] { FillLayoutMenu(menu, forLoading); });
        button->setMenu(menu);
    }
}

void TWindowLayouts::FillLayoutMenu(QMenu* menu, bool forLoading)
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so entries
    // from an earlier opening do not pile up.
    menu->clear();
    const QStringList names = LayoutNames();
    if (names.isEmpty()) {
        // A disabled entry gives the user something to read and nothing to choose.
        menu->addAction(QStringLiteral("(no layouts saved)"))->setEnabled(false);
        return;
    }
    for (const QString& name : names) {
        // A "&" in a name must show, not become a mnemonic.
        QAction* action = menu->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The lambda holds its own copy of the name, because the list is gone by the time the
        // entry is clicked. It is the plain name, without the doubled "&" of the caption.
        QObject::connect(action, &QAction::triggered, menu, [this, name, forLoading] {
            GuardedCall("WindowLayouts, LayoutMenuItemClick", [&] {
                if (forLoading)
                    LoadLayout(name);
                else
                    DeleteLayout(name);
            });
        });
    }
}

QStringList TWindowLayouts::LayoutNames() const
{
    const TPlacementStore store;
    return LayoutStore::Names(store);
}

void TWindowLayouts::WriteLivePlacement()
{
    // Brings the store up to date with the screen. The main window adds only its position and the
    // alert font, not its size.
    TPlacementStore store;
    for (const TAlertForm* window : m_mainForm.AlertWindows())
        WriteWindowPlacement(store, window->WindowId(), PlacementOf(window));
    store.WriteInteger(MainSection, QStringLiteral("Left"), m_mainForm.pos().x());
    store.WriteInteger(MainSection, QStringLiteral("Top"), m_mainForm.pos().y());
    store.WriteString(MainSection, QStringLiteral("FontName"), m_mainForm.AlertFont().family());
    store.WriteInteger(MainSection, QStringLiteral("FontSize"), m_mainForm.AlertFont().pointSize());
}

void TWindowLayouts::SaveLayoutAs(const QString& name)
{
    if (name.isEmpty())
        return;
    // LayoutStore is given section names and not windows, so the sections must hold the current
    // placement before Save is called.
    WriteLivePlacement();
    TPlacementStore store;
    QStringList sections;
    for (const TAlertForm* window : m_mainForm.AlertWindows())
        sections.append(TPlacementStore::WindowSection(window->WindowId()));
    LayoutStore::Save(store, name, sections);
    LayoutStore::RememberForScreens(store, ScreenSetKey(m_screens->Geometries()), name);
}

bool TWindowLayouts::LoadLayout(const QString& name)
{
    {
        // The block ends this store object before ApplyLiveLayout opens its own to read the
        // restored values.
        TPlacementStore store;
        // Leaving here means that a missing layout neither moves a window nor gets remembered for
        // the screens.
        if (!LayoutStore::Restore(store, name))
            return false;
        LayoutStore::RememberForScreens(store, ScreenSetKey(m_screens->Geometries()), name);
    }
    ApplyLiveLayout();
    return true;
}

void TWindowLayouts::DeleteLayout(const QString& name)
{
    TPlacementStore store;
    LayoutStore::Remove(store, name);
}

void TWindowLayouts::ApplyLiveLayout()
{
    const QList<QRect> workAreas = m_screens->WorkAreas();
    {
        const TPlacementStore store;
        QFont font = m_mainForm.AlertFont();
        // Each value the store lacks defaults to what the window has now, so an incomplete layout
        // changes only what it contains.
        font.setFamily(store.ReadString(MainSection, QStringLiteral("FontName"), font.family()));
        const int fontSize = store.ReadInteger(MainSection, QStringLiteral("FontSize"), font.pointSize());
        // A font sized in pixels reports -1 as its point size, and setPointSize accepts only
        // values above 0, so such a size is passed over.
        if (fontSize > 0)
            font.setPointSize(fontSize);
        m_mainForm.ApplyAlertFont(font);
        m_mainForm.move(store.ReadInteger(MainSection, QStringLiteral("Left"), m_mainForm.pos().x()),
            store.ReadInteger(MainSection, QStringLiteral("Top"), m_mainForm.pos().y()));
        // The stored position may belong to screens that are no longer there, so the window is
        // brought into view after the move.
        MakeFullyVisible(&m_mainForm, workAreas);
        for (TAlertForm* window : m_mainForm.AlertWindows()) {
            const TWindowPlacement placement
                = ReadWindowPlacement(store, window->WindowId(), PlacementOf(window));
            ApplyPlacement(window, placement, workAreas);
        }
    }
    // Runs after the block above has closed its store, since choices readers open one of their
    // own, as the link colour's does.
    for (TAlertForm* window : m_mainForm.AlertWindows())
        window->ReloadChoices();
}

void TWindowLayouts::KeepOnScreens()
{
    const QList<QRect> workAreas = m_screens->WorkAreas();
    MakeFullyVisible(&m_mainForm, workAreas);
    for (TAlertForm* window : m_mainForm.AlertWindows())
        MakeFullyVisible(window, workAreas);
}

void TWindowLayouts::ApplyScreenSetup()
{
    QString name;
    {
        const TPlacementStore store;
        name = LayoutStore::ForScreens(store, ScreenSetKey(m_screens->Geometries()));
        // A name remembered for these screens counts only while a layout of that name exists;
        // otherwise the screens are treated as unknown.
        if (!LayoutStore::Exists(store, name))
            name.clear();
    }
    // KeepOnScreens also covers a load that fails although the layout was found, so one of the two
    // placements takes place in any case.
    if (name.isEmpty() || !LoadLayout(name))
        KeepOnScreens();
}

void TWindowLayouts::SettleScreens()
{
    if (!m_settle.isActive())
        return;
    // Stopped first, so the same change is not looked at a second time when the wait runs out.
    m_settle.stop();
    ScreensSettled();
}

void TWindowLayouts::ScreensSettled()
{
    const QString screenSet = ScreenSetKey(m_screens->Geometries());
    if (screenSet == m_screenSet)
        return;
    // The key is kept whether or not a layout is found, so an unknown set of screens is handled
    // once and not at every further notification.
    m_screenSet = screenSet;
    ApplyScreenSetup();
}

void TWindowLayouts::ResetWindowPositions()
{
    std::vector<TAlertForm*> shown;
    for (TAlertForm* window : m_mainForm.AlertWindows()) {
        if (window->isVisible())
            shown.push_back(window);
    }
    const QRect area = AreaOf(m_mainForm.frameGeometry(), m_screens->WorkAreas());
    // Returning here also guarantees a count of at least 1, so neither division below can be by
    // zero.
    if (shown.empty() || area.isEmpty())
        return;
    const int count = static_cast<int>(shown.size());
    // The grid is as near to a square as the count allows: 5 windows give ceil(2.24) = 3 columns
    // and (5 + 2) / 3 = 2 rows. A work area of 1920 by 1040 then has cells of 640 by 520. The
    // divisions drop any remainder, so the grid does not reach past the area.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    const int cellWidth = area.width() / columns;
    const int cellHeight = area.height() / rows;
    for (int i = 0; i < count; ++i) {
        TAlertForm* window = shown[static_cast<std::size_t>(i)];
        // A maximised or minimised window comes back in its normal size.
        const QSize normal
            = window->windowState() == Qt::WindowNoState ? window->size() : window->normalGeometry().size();
        // Comes after the normal size has been read and before the frame is measured, so the
        // margins are asked for in the normal state.
        window->setWindowState(Qt::WindowNoState);
        // The frame counts: the whole window stays inside its cell.
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom());
        // setGeometry takes the rectangle inside the frame, so the margins come off the size here
        // and are added to the position below. A cell 640 wide with margins of 8 left and right
        // leaves at most 624. The lower limit of 1 keeps the size valid when the margins fill the
        // cell.
        const QSize size(std::max(1, std::min(normal.width(), cellWidth - margins.left() - margins.right())),
            std::max(1, std::min(normal.height(), cellHeight - margins.top() - margins.bottom())));
        // Rows fill from left to right: with 3 columns, window 4 lands in column 1 of row 1, one
        // cell right of and one below the area's corner.
        const QPoint cell(area.left() + (i % columns) * cellWidth, area.top() + (i / columns) * cellHeight);
        window->setGeometry(QRect(cell + QPoint(margins.left(), margins.top()), size));
    }
}
