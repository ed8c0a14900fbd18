#pragma once

#include "BollingerGrid.h"
#include "GrollaGrid.h"
#include "HalvikGridFull.h"
#include "MonotonicClock.h"
#include "PointsTopListGrid.h"
#include "QuickStrikeGrid.h"
#include "SortedStringSet.h"
#include "SymbolOnlyGrid.h"
#include "ZandorGrid.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QAction;
class QActionGroup;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QTimer;
class TIniFile;
class TMainConnection;

// The layout of an alert window, chosen by its "display" key.
enum class AlertWindowKind : std::uint8_t {
    QuickStrike = 0,
    Bollinger = 1,
    SymbolOnly = 2,
    PointsList = 3,
    SimpleList = 4,
    ZandorSimpleList = 5,
    HalvikFull = 6,
    GrollaSimpleList = 7,
};

// One alert window: shows the alerts of one subscription in the grid of its
// kind. Created hidden and unconfigured, it listens for alerts from its
// creation on; closing it only hides it, and it lives until the process ends.
class TAlertForm : public QWidget {
public:
    // Listens to the given session manager, which must outlive the window.
    explicit TAlertForm(TMainConnection& connection);

    // The subscription followed by the suffix; names the window's placement.
    std::string WindowId() const;
    // One alert block from the session manager: category line, CR LF, the
    // key/value line. Blocks of other categories are ignored; errors of the
    // list maintenance reach the caller.
    void HandleAlertData(const std::string& block);
    // Empties the rolling list of a quick-strike, symbol-only or simple-list
    // window; every other kind keeps its list.
    void ClearWindow();
    // The one-second tick: Bollinger entries expire, a waiting full top list
    // is sorted when due. Errors are written to the debug window, never
    // raised to the timer.
    void ExpireBollingersTimerTimer();

    // The popup menu a right-click anywhere in the window offers; null when
    // the kind has none.
    QMenu* ContextMenu() const { return m_contextMenu; }

    // For the kinds' Create: puts the kind's grid (or, for a layout this
    // version lacks, a note) into the client area and routes right-clicks on
    // it to the window's menu, which is the given one (null: none).
    void SetContent(QWidget* content);
    void SetContextMenu(QMenu* menu) { m_contextMenu = menu; }

    // The Freeze and Sort Now commands steer a full top-list grid; without
    // one they do nothing. The update handlers bring the actions' check mark,
    // caption and enabled state in line with the grid.
    void FreezeActionExecute();
    void FreezeActionUpdate();
    void SortNowActionExecute();
    void SortNowActionUpdate();
    // Both update handlers, as the menu opening and the program going idle run
    // them; errors are written to the debug window, never raised to Qt.
    void UpdateHalvikActions();

    QTimer* ExpireBollingersTimer;
    QMenu* ClearPopup;
    QAction* ClearWindowMenuItem;
    QMenu* HalvikMenu;
    QActionGroup* ActionList1;
    QAction* FreezeAction;
    QAction* SortNowAction;

    std::string subscription;
    std::string suffix;
    TQuickStrikeGrid* quick_strike_grid = nullptr;
    TQuickStrikeEntries quick_strike_entries;
    TBollingerGrid* bollinger_grid = nullptr;
    TBollingerEntries bollinger_entries;
    TSortedStringSet bollinger_symbols;
    TSymbolOnlyGrid* symbol_grid = nullptr;
    TQuickStrikeEntries symbol_entries;
    TPointsTopListGrid* points_grid = nullptr;
    TZandorGrid* zandor_grid = nullptr;
    TZandorEntries zandor_entries;
    TGrollaGrid* grolla_grid = nullptr;
    TGrollaEntries grolla_entries;
    TPointsTopListEntries points_entries;
    THalvikTopListFullGrid* halvik_grid = nullptr;
    THalvikTopListEntries halvik_entries;
    AlertWindowKind kind = AlertWindowKind::QuickStrike;

    // The clock that ages Bollinger entries and times the full top list's
    // re-sorts: monotonic, so that changes of the wall clock neither keep
    // entries nor drop them, nor hold a re-sort back.
    TMonotonicClock MonotonicNow = SteadyClockMilliseconds;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend void ConfigureAlertWindow(TAlertForm& window, const TIniFile& ini, const std::string& section);

    void FormCreate(TMainConnection& connection);
    void ClearWindowMenuItemClick();
    bool ShowContextMenu(QContextMenuEvent* event);

    QMenu* m_contextMenu = nullptr;
    // Alerts reach the window from its creation on, but only a configured
    // window has the grid of its kind.
    bool m_configured = false;
};

// Empties a window's rolling list and shows the empty list; a list that is
// already empty is left alone.
template <class TEntries, class TGrid> void ClearEntries(TEntries& entries, TGrid& grid)
{
    if (entries.empty())
        return;
    entries.Clear();
    grid.SetEntries(entries);
}

// Reads the window's section of the configuration file and sets the window up:
// subscription, suffix, caption, colour and kind with its grid and menu.
// Called once per window, right after its creation.
void ConfigureAlertWindow(TAlertForm& window, const TIniFile& ini, const std::string& section);
