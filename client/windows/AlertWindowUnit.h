#pragma once

#include "AlertGrid.h"
#include "AlertWindowKind.h"
#include "AlertWindowServices.h"
#include "MonotonicClock.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QTimer;
class TConnectionMarks;
class TIniFile;
class TMainConnection;

// One alert window: shows the alerts of one subscription in the grid of its
// kind. Created hidden and unconfigured, it listens for alerts from its
// creation on; closing it only hides it, and it lives until the process ends.
class TAlertForm : public QWidget {
public:
    // Listens to the given session manager, which must outlive the window, and
    // hands symbols over and drops excluded ones through the given services.
    explicit TAlertForm(TMainConnection& connection, TAlertWindowServices services = {});
    ~TAlertForm() override;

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

    // The window's kind and the row of the table of kinds it came from; null
    // until the window is configured.
    TAlertWindowKind* Kind() const { return m_kind.get(); }
    const TAlertWindowKindRow* KindRow() const { return m_kindRow; }
    // The kind as its own class, or null when the window is of another kind.
    template <class TKind> TKind* KindAs() const { return dynamic_cast<TKind*>(m_kind.get()); }
    const TAlertWindowServices& Services() const { return m_services; }

    // The popup menu a right-click anywhere in the window offers; null when
    // the kind has none.
    QMenu* ContextMenu() const { return m_contextMenu; }

    // For the kinds' constructors: makes the kind's grid, named for tests and
    // screen readers, in the client area, with right-clicks on it routed to
    // the window's menu and its chosen symbols to the window's hand-over.
    template <class TGrid> TGrid* MakeGrid(const char* name)
    {
        auto* grid = new TGrid(this);
        grid->setObjectName(QString::fromLatin1(name));
        AddGrid(*grid);
        return grid;
    }
    // The window's right-click menu, chosen by its kind (null: none).
    void SetContextMenu(QMenu* menu) { m_contextMenu = menu; }
    // The menu that features add their own entries to: the kind's menu, or a
    // menu of the window's own when the kind has none.
    QMenu& WindowMenu();
    // The strip, shading and gap line that show the session's state; null
    // until the window is configured.
    TConnectionMarks* ConnectionMarks() const { return m_connectionMarks; }

    // The choices the user made for this window and keeps in the settings
    // (its link colour and the like): each feature that keeps one adds a
    // reader, and ReloadChoices runs them all, as loading a layout does once
    // it has changed what is stored.
    void AddChoicesReader(std::function<void()> reader);
    void ReloadChoices();

    // The window's accessible description is made of parts that features keep
    // up to date on their own (the connection's state, the link colour): each
    // sets its part by name, an empty text removes it, and the description is
    // the parts joined in the order they first came.
    void SetDescriptionPart(const QString& name, const QString& text);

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
    void AddGrid(TAlertGrid& grid);
    THalvikTopListFullGrid* FullTopListGrid() const;
    void ClearWindowMenuItemClick();
    bool ShowContextMenu(QContextMenuEvent* event);

    TAlertWindowServices m_services;
    QMenu* m_contextMenu = nullptr;
    // Alerts reach the window from its creation on, but only a configured
    // window has a kind.
    std::unique_ptr<TAlertWindowKind> m_kind;
    const TAlertWindowKindRow* m_kindRow = nullptr;
    std::vector<std::function<void()>> m_choicesReaders;
    std::vector<std::pair<QString, QString>> m_descriptionParts;
    TMainConnection* m_connection = nullptr;
    TConnectionMarks* m_connectionMarks = nullptr;
};

// Empties a window's rolling list and shows the empty list; a list that is
// already empty is left alone.
template <class TEntries, class TGrid> void ClearEntries(TEntries& entries, TGrid& grid)
{
    if (entries.empty())
        return;
    entries.Clear();
    grid.SetEntries(entries, TListChange::Window);
}

// Reads the window's section of the configuration file and sets the window up:
// subscription, suffix, caption, and the kind its "display" names, built from
// the section with its "color", its grid and its menu.
// Called once per window, right after its creation.
void ConfigureAlertWindow(TAlertForm& window, const TIniFile& ini, const std::string& section);
