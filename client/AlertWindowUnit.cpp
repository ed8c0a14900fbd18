/*
 * Builds an alert window, sets it up from its section of the configuration file and turns incoming
 * alert blocks into updates of its list and grid. The constructor makes the menus, actions and
 * timer and registers for alerts; ConfigureAlertWindow then runs once and adds the content. Alerts
 * that arrive in between are dropped, because m_configured is still false. Afterwards the kind
 * decides which list and grid an alert goes to and what ClearWindow empties.
 */
#include "AlertWindowUnit.h"

#include "Errors.h"
#include "IniFile.h"
#include "KeyValueParsing.h"
#include "MainConnectionUnit.h"
#include "QuickstrikeExcludeList.h"
#include "StringStringHashtables.h"
#include "SystemText.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The starting rectangle; the main window may move and resize the window later, when it restores
// the stored placement.
constexpr int DesignedLeft = 36;
constexpr int DesignedTop = 36;
constexpr int DesignedWidth = 385;
constexpr int DesignedHeight = 446;
constexpr int ExpireIntervalMs = 1000;
constexpr int DefaultColor = 16777215;

struct TKindKeyword {
    const char* Display;
    AlertWindowKind Kind;
};

// Matched exactly, case included; any other value gives a quick-strike window.
constexpr TKindKeyword KindKeywords[] = {
    { "set", AlertWindowKind::Bollinger },
    { "symbol", AlertWindowKind::SymbolOnly },
    { "pointslist", AlertWindowKind::PointsList },
    { "halvik", AlertWindowKind::HalvikFull },
    { "zandor-simplelist", AlertWindowKind::ZandorSimpleList },
    { "grolla-simplelist", AlertWindowKind::GrollaSimpleList },
    { "simplelist", AlertWindowKind::SimpleList },
};

AlertWindowKind KindOfDisplay(const std::string& display)
{
    for (const TKindKeyword& keyword : KindKeywords) {
        if (display == keyword.Display)
            return keyword.Kind;
    }
    // "set" gives the Bollinger kind, but "Set", a misspelt word or a missing key all end here.
    return AlertWindowKind::QuickStrike;
}

QLabel* MakeUnavailableNote(QWidget* parent)
{
    auto* note = new QLabel(QStringLiteral("This window layout is not available in this version."), parent);
    note->setObjectName(QStringLiteral("UnavailableLabel"));
    note->setAccessibleName(note->text());
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    return note;
}

} // namespace

TAlertForm::TAlertForm()
    : TAlertForm(MainConnection())
{ }

// CustomizeWindowHint switches off the default title bar buttons, so the title and the close
// button are what the remaining flags ask for.
TAlertForm::TAlertForm(TMainConnection& connection)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AlertForm"));
    setWindowTitle(QStringLiteral("AlertForm"));
    setAccessibleName(windowTitle());
    // The designed font; the main window gives every alert window the alert font.
    QFont designed(QStringLiteral("Terminal"));
    designed.setPixelSize(12);
    setFont(designed);
    setGeometry(DesignedLeft, DesignedTop, DesignedWidth, DesignedHeight);

    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the content added by SetContent fills the whole client area.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ExpireBollingersTimer = new QTimer(this);
    ExpireBollingersTimer->setObjectName(QStringLiteral("ExpireBollingersTimer"));
    ExpireBollingersTimer->setInterval(ExpireIntervalMs);
    ExpireBollingersTimer->start();

    ClearPopup = new QMenu(this);
    ClearPopup->setObjectName(QStringLiteral("ClearPopup"));
    ClearPopup->setAccessibleName(QStringLiteral("Clear Window"));
    ClearWindowMenuItem = ClearPopup->addAction(QStringLiteral("Clear Window"));
    ClearWindowMenuItem->setObjectName(QStringLiteral("ClearWindowMenuItem"));
    connect(ClearWindowMenuItem, &QAction::triggered, this, [this] { ClearWindowMenuItemClick(); });

    ActionList1 = new QActionGroup(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // An action group is exclusive by default; without this, checking one action could uncheck the
    // other.
    ActionList1->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    FreezeAction = ActionList1->addAction(QStringLiteral("Freeze"));
    FreezeAction->setObjectName(QStringLiteral("FreezeAction"));
    SortNowAction = ActionList1->addAction(QStringLiteral("Sort Now"));
    SortNowAction->setObjectName(QStringLiteral("SortNowAction"));

    HalvikMenu = new QMenu(this);
    HalvikMenu->setObjectName(QStringLiteral("HalvikMenu"));
    HalvikMenu->setAccessibleName(QStringLiteral("Freeze and Sort Now"));
    HalvikMenu->addAction(FreezeAction);
    HalvikMenu->addAction(SortNowAction);

    // Registration comes last, so that an alert cannot reach a window whose members are still
    // unset.
    FormCreate(connection);
}

void TAlertForm::FormCreate(TMainConnection& connection)
{
    // The window lives as long as the session manager keeps calling it.
    connection.AddAlertListener([this](const std::string& block) { HandleAlertData(block); });
}

std::string TAlertForm::WindowId() const
{
    // Subscription "A" with suffix "2" gives "A2". Windows that follow the same subscription need
    // different suffixes to keep their stored placements apart.
    return subscription + suffix;
}

void TAlertForm::HandleAlertData(const std::string& block)
{
    const auto [category, rest] = SplitAt("\r\n", block);
    // The second test matters for an unconfigured window: its subscription is empty, so a block
    // with an empty category line would match, and the grid pointers used below are still null.
    if (category != subscription || !m_configured)
        return;
    // Only the first line after the category is parsed; anything after its CR LF is ignored.
    const auto [line, ignored] = SplitAt("\r\n", rest);
    tHashTable alert(0);
    ParseKeyValues(line, alert);
    switch (kind) {
    case AlertWindowKind::QuickStrike:
        // The exclude list is consulted for this kind alone, and before the update, so an excluded
        // symbol changes neither the list nor the grid.
        if (!QuickstrikeExcludeList().Contains(alert.Get("symbol")))
            QuickStrikeUpdate(quick_strike_entries, *quick_strike_grid, alert);
        break;
    case AlertWindowKind::SymbolOnly:
        SymbolOnlyUpdate(symbol_entries, *symbol_grid, alert);
        break;
    case AlertWindowKind::PointsList:
        PointsListUpdate(points_entries, *points_grid, alert);
        break;
    case AlertWindowKind::SimpleList:
        // Simple lists and points lists share points_entries and points_grid; a window has one
        // kind, so the two never meet in one window.
        SimpleListUpdate(points_entries, *points_grid, alert);
        break;
    case AlertWindowKind::Bollinger:
    case AlertWindowKind::ZandorSimpleList:
    case AlertWindowKind::HalvikFull:
    case AlertWindowKind::GrollaSimpleList:
        // This version has no grid for these layouts; their alerts are dropped.
        break;
    }
}

// The grid is handed the emptied list so that it shows the change. A points list keeps its entries
// although it uses the same members as a simple list, because the kind is tested and not just the
// list.
void TAlertForm::ClearWindow()
{
    if (kind == AlertWindowKind::QuickStrike && !quick_strike_entries.empty()) {
        quick_strike_entries.Clear();
        quick_strike_grid->SetEntries(quick_strike_entries);
    } else if (kind == AlertWindowKind::SymbolOnly && !symbol_entries.empty()) {
        symbol_entries.Clear();
        symbol_grid->SetEntries(symbol_entries);
    } else if (kind == AlertWindowKind::SimpleList && !points_entries.empty()) {
        points_entries.Clear();
        points_grid->SetEntries(points_entries);
    }
}

void TAlertForm::ClearWindowMenuItemClick()
{
    ClearWindow();
}

void TAlertForm::SetContent(QWidget* content)
{
    layout()->addWidget(content);
    content->show();
    // The grid has no menu of its own: a right-click on it, or on any part of
    // it, offers the window's menu.
    content->installEventFilter(this);
    // The search covers nested children too, but only those that exist now: a part added to the
    // content later would not offer the window's menu.
    const QList<QWidget*> parts = content->findChildren<QWidget*>();
    for (QWidget* part : parts)
        part->installEventFilter(this);
}

bool TAlertForm::ShowContextMenu(QContextMenuEvent* event)
{
    if (!m_contextMenu)
        return false;
    // popup returns at once, so alerts go on being handled while the menu is open.
    m_contextMenu->popup(event->globalPos());
    event->accept();
    return true;
}

void TAlertForm::contextMenuEvent(QContextMenuEvent* event)
{
    if (!ShowContextMenu(event))
        QWidget::contextMenuEvent(event);
}

bool TAlertForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the event from the grid. Without a menu the result is false and the
    // event takes its normal way. The menu is looked up at each click, so it may be set after
    // SetContent.
    if (event->type() == QEvent::ContextMenu)
        return ShowContextMenu(static_cast<QContextMenuEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void TAlertForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the window stays registered and keeps its data.
    hide();
    // An accepted close event would let Qt carry on with the close; ignoring it leaves the window
    // merely hidden, and alerts still update its list.
    event->ignore();
}

// Creates the content for the section's kind. The window counts as configured only at the very
// end, so if reading the section or building the grid throws, later alerts are still dropped
// instead of reaching a missing grid.
void ConfigureAlertWindow(TAlertForm& window, const TIniFile& ini, const std::string& section)
{
    // The kind is fixed for the window's life.
    Assert(!window.m_configured);
    window.subscription = ini.ReadString(section, "subscription", "");
    window.suffix = ini.ReadString(section, "suffix", "");
    window.setWindowTitle(FromSystemText(ini.ReadString(section, "title", "Alerts")));
    window.setAccessibleName(window.windowTitle());
    const auto color = static_cast<TColor>(ini.ReadInteger(section, "color", DefaultColor));
    const AlertWindowKind kind = KindOfDisplay(ini.ReadString(section, "display", ""));

    switch (kind) {
    case AlertWindowKind::QuickStrike:
        window.quick_strike_grid = new TQuickStrikeGrid(&window);
        window.quick_strike_grid->setObjectName(QStringLiteral("QuickStrikeGrid"));
        window.quick_strike_grid->SetBaseColor(color);
        window.SetContent(window.quick_strike_grid);
        window.SetContextMenu(window.ClearPopup);
        break;
    case AlertWindowKind::SymbolOnly:
        window.symbol_grid = new TSymbolOnlyGrid(&window);
        window.symbol_grid->setObjectName(QStringLiteral("SymbolOnlyGrid"));
        window.symbol_grid->SetBaseColor(color);
        window.SetContent(window.symbol_grid);
        window.SetContextMenu(window.ClearPopup);
        break;
    case AlertWindowKind::PointsList:
    case AlertWindowKind::SimpleList:
        window.points_grid = new TPointsTopListGrid(&window);
        window.points_grid->setObjectName(QStringLiteral("PointsTopListGrid"));
        window.points_grid->SetBaseColor(color);
        window.SetContent(window.points_grid);
        // A points list gets no menu, since ClearWindow would do nothing for it.
        if (kind == AlertWindowKind::SimpleList)
            window.SetContextMenu(window.ClearPopup);
        break;
    case AlertWindowKind::HalvikFull:
        window.SetContent(MakeUnavailableNote(&window));
        window.SetContextMenu(window.HalvikMenu);
        break;
    case AlertWindowKind::Bollinger:
    case AlertWindowKind::ZandorSimpleList:
    case AlertWindowKind::GrollaSimpleList:
        window.SetContent(MakeUnavailableNote(&window));
        break;
    }
    // Kind and flag are set once the matching grid exists, because HandleAlertData dereferences
    // that grid without a null test.
    window.kind = kind;
    window.m_configured = true;
}
