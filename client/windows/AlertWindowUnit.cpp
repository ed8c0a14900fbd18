/*
 * Implements the alert window as a frame around a kind object that owns the entries. The
 * constructor builds the timer, menus and actions and registers for alerts; ConfigureAlertWindow
 * must then run once to read the subscription and create the kind, and until then blocks and ticks
 * are ignored. A matching block is parsed, applied to the kind and then reported to the services.
 * Right-clicks on the grid come through an event filter to the one menu in m_contextMenu, and the
 * Freeze and Sort Now actions take their state from the full top-list grid.
 */
#include "AlertWindowUnit.h"

#include "AlertDelivery.h"
#include "AlertGrid.h"
#include "ConnectionMarks.h"
#include "HoldStillChoice.h"
#include "HalvikGridFull.h"
#include "DebugLog.h"
#include "Errors.h"
#include "FittedText.h"
#include "IniFile.h"
#include "KeyValueParsing.h"
#include "MainConnectionUnit.h"
#include "StringStringHashtables.h"
#include "SystemText.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr int DesignedLeft = 36;
constexpr int DesignedTop = 36;
constexpr int DesignedWidth = 385;
constexpr int DesignedHeight = 446;
constexpr int ExpireIntervalMs = 1000;
constexpr int DefaultColor = 16777215;

} // namespace

TAlertForm::TAlertForm(TMainConnection& connection, TAlertWindowServices services)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_services(std::move(services))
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
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ExpireBollingersTimer = new QTimer(this);
    ExpireBollingersTimer->setObjectName(QStringLiteral("ExpireBollingersTimer"));
    ExpireBollingersTimer->setInterval(ExpireIntervalMs);
    connect(ExpireBollingersTimer, &QTimer::timeout, this, [this] { ExpireBollingersTimerTimer(); });
    // Ticks start before the window has a kind and go on while it is hidden, so the handler checks
    // m_kind each time.
    ExpireBollingersTimer->start();

    // This menu and HalvikMenu are built for every window, but neither opens on a right-click
    // until SetContextMenu has been given it.
    ClearPopup = new QMenu(this);
    ClearPopup->setObjectName(QStringLiteral("ClearPopup"));
    ClearPopup->setAccessibleName(QStringLiteral("Clear Window"));
    ClearWindowMenuItem = ClearPopup->addAction(QStringLiteral("Clear Window"));
    ClearWindowMenuItem->setObjectName(QStringLiteral("ClearWindowMenuItem"));
    connect(ClearWindowMenuItem, &QAction::triggered, this, [this] { ClearWindowMenuItemClick(); });

    ActionList1 = new QActionGroup(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // A QActionGroup is exclusive by default, and a checked Freeze could then not be unchecked by
    // clicking it again.
    ActionList1->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    FreezeAction = ActionList1->addAction(QStringLiteral("Freeze"));
    FreezeAction->setObjectName(QStringLiteral("FreezeAction"));
    SortNowAction = ActionList1->addAction(QStringLiteral("Sort Now"));
    SortNowAction->setObjectName(QStringLiteral("SortNowAction"));
    FreezeAction->setCheckable(true);
    // Only a full top-list window offers these; elsewhere they stay out of reach.
    for (QAction* action : { FreezeAction, SortNowAction }) {
        action->setEnabled(false);
        action->setVisible(false);
    }
    connect(FreezeAction, &QAction::triggered, this, [this] {
        GuardedCall("AlertWindowUnit, TAlertForm.FreezeActionExecute", [this] { FreezeActionExecute(); });
    });
    connect(SortNowAction, &QAction::triggered, this, [this] {
        GuardedCall("AlertWindowUnit, TAlertForm.SortNowActionExecute", [this] { SortNowActionExecute(); });
    });

    HalvikMenu = new QMenu(this);
    HalvikMenu->setObjectName(QStringLiteral("HalvikMenu"));
    HalvikMenu->setAccessibleName(QStringLiteral("Freeze and Sort Now"));
    HalvikMenu->addAction(FreezeAction);
    HalvikMenu->addAction(SortNowAction);
    connect(HalvikMenu, &QMenu::aboutToShow, this, [this] { UpdateHalvikActions(); });

    // Comes last, so the timer, menus and actions exist before the connection has a way to call
    // this window.
    FormCreate(connection);
}

TAlertForm::~TAlertForm() = default;

void TAlertForm::FormCreate(TMainConnection& connection)
{
    m_connection = &connection;
    // The window lives as long as the session manager keeps calling it.
    connection.AddAlertListener([this](const std::string& block) { HandleAlertData(block); });
}

// The two are joined without a separator: "top" and "1" give "top1". Before configuration the
// result is empty.
std::string TAlertForm::WindowId() const
{
    return subscription + suffix;
}

void TAlertForm::HandleAlertData(const std::string& block)
{
    // Views, not copies: every window sees every block, and most drop it here.
    const std::string_view text(block);
    // Without a CR LF the position is npos, and substr then takes the whole block as the category.
    const std::size_t categoryEnd = text.find("\r\n");
    const std::string_view category = text.substr(0, categoryEnd);
    if (category != subscription || !m_kind)
        return;
    // Runs before parsing and gets the raw block, category line included, so the block has been
    // handed on even if Apply throws afterwards.
    if (m_services.AlertDelivered)
        m_services.AlertDelivered(WindowId(), windowTitle(), text);
    // The npos case needs its own branch: npos + 2 wraps round to 1, and the category's own text
    // would be parsed as data.
    const std::string_view rest
        = categoryEnd == std::string_view::npos ? std::string_view() : text.substr(categoryEnd + 2);
    // Just the first line after the category is parsed; text behind a second CR LF is not used.
    const std::string_view line = rest.substr(0, rest.find("\r\n"));
    tHashTable alert(0);
    ParseKeyValues(line, alert);
    m_kind->Apply(alert);
    if (m_connectionMarks)
        m_connectionMarks->AlertShown();
    // Reached only when Apply has returned, so listeners are not told of an alert whose list
    // maintenance threw.
    ReportDeliveredAlert(*this, alert);
}

void TAlertForm::ClearWindow()
{
    if (m_kind)
        m_kind->Clear();
}

void TAlertForm::AddChoicesReader(std::function<void()> reader)
{
    m_choicesReaders.push_back(std::move(reader));
}

// Runs the readers in the order they were added. A reader must not call AddChoicesReader, since
// growing the vector would invalidate this loop.
void TAlertForm::ReloadChoices()
{
    for (const std::function<void()>& reader : m_choicesReaders)
        reader();
}

void TAlertForm::FreezeActionExecute()
{
    // A checkable action has already flipped its mark when this runs; the
    // grid's own state says what the command toggles.
    if (THalvikTopListFullGrid* grid = FullTopListGrid())
        grid->SetFrozen(!grid->Frozen());
    // Sets the mark from the grid again, so it stays right even if the click had flipped it the
    // wrong way.
    FreezeActionUpdate();
}

void TAlertForm::FreezeActionUpdate()
{
    if (const THalvikTopListFullGrid* grid = FullTopListGrid())
        FreezeAction->setChecked(grid->Frozen());
}

void TAlertForm::SortNowActionExecute()
{
    if (THalvikTopListFullGrid* grid = FullTopListGrid())
        grid->SortNow();
    SortNowActionUpdate();
}

// Enables the command while the grid has a sort pending and names the missing symbols in the
// caption. Without a full top-list grid the action stays disabled, as the constructor left it.
void TAlertForm::SortNowActionUpdate()
{
    const THalvikTopListFullGrid* grid = FullTopListGrid();
    if (!grid)
        return;
    SortNowAction->setEnabled(grid->Pending());
    const std::string& missing = grid->MissingText();
    if (missing.empty()) {
        SortNowAction->setText(QStringLiteral("Sort Now"));
        return;
    }
    // The symbols come from the server and may be of any length: the caption is
    // rebuilt whenever the program goes idle, so it only holds what a menu as
    // wide as the screen could show.
    const QString before = QStringLiteral("Sort Now (");
    const QString after = QStringLiteral(" missing)");
    const QFontMetrics metrics = HalvikMenu->fontMetrics();
    const QScreen* shownOn = screen();
    // The symbols get what the fixed words leave over: with 1920 pixels, 70 before and 60 after,
    // 1790 remain. Without a screen the width passed on is negative.
    const int screenWidth = shownOn ? shownOn->availableGeometry().width() : 0;
    // Fitted before the "&" is doubled, so the measured text is the one the menu shows, not the
    // longer escaped one.
    QString symbols = FitSystemText(
        missing, metrics, screenWidth - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after));
    // An "&" in a symbol must show, not become a mnemonic.
    symbols.replace(QLatin1Char('&'), QStringLiteral("&&"));
    SortNowAction->setText(before + symbols + after);
}

void TAlertForm::UpdateHalvikActions()
{
    GuardedCall("AlertWindowUnit, TAlertForm.UpdateHalvikActions", [this] {
        FreezeActionUpdate();
        SortNowActionUpdate();
    });
}

void TAlertForm::ClearWindowMenuItemClick()
{
    GuardedCall("AlertWindowUnit, TAlertForm.ClearWindowMenuItemClick", [this] { ClearWindow(); });
}

// The tick means whatever the kind makes of it; a kind that does not override Tick ignores it.
void TAlertForm::ExpireBollingersTimerTimer()
{
    GuardedCall("AlertWindowUnit, TAlertForm.ExpireBollingersTimerTimer", [this] {
        if (m_kind)
            m_kind->Tick();
    });
}

// Parts are found by a linear search on the name. With "state" set to "Offline" and "colour" to
// "Red links" the description is "Offline. Red links".
void TAlertForm::SetDescriptionPart(const QString& name, const QString& text)
{
    const auto part = std::find_if(m_descriptionParts.begin(), m_descriptionParts.end(),
        [&](const std::pair<QString, QString>& entry) { return entry.first == name; });
    if (part == m_descriptionParts.end())
        m_descriptionParts.emplace_back(name, text);
    else
        part->second = text;
    QStringList texts;
    // An empty part is skipped but keeps its entry, so when its text returns it appears in its old
    // place.
    for (const auto& entry : m_descriptionParts) {
        if (!entry.second.isEmpty())
            texts.append(entry.second);
    }
    setAccessibleDescription(texts.join(QStringLiteral(". ")));
}

QMenu& TAlertForm::WindowMenu()
{
    // Made on first use, and from then on right-clicks find a menu. The kind has to be built
    // before this is called, because a later SetContextMenu would replace this menu and the
    // entries added to it.
    if (!m_contextMenu) {
        m_contextMenu = new QMenu(this);
        m_contextMenu->setObjectName(QStringLiteral("WindowMenu"));
        m_contextMenu->setAccessibleName(windowTitle());
    }
    return *m_contextMenu;
}

// Null both before configuration and for kinds without such a grid, so callers need one check for
// the two cases.
THalvikTopListFullGrid* TAlertForm::FullTopListGrid() const
{
    return m_kind ? m_kind->FullTopListGrid() : nullptr;
}

void TAlertForm::AddGrid(TAlertGrid& grid)
{
    grid.OnSymbolChosen = m_services.HandOverSymbol;
    QWidget* content = &grid;
    layout()->addWidget(content);
    content->show();
    // The grid has no menu of its own: a right-click on it, or on any part of
    // it, offers the window's menu.
    content->installEventFilter(this);
    // Searches at any depth, but finds just the parts that exist now; a child the grid creates
    // later gets no filter from here.
    const QList<QWidget*> parts = content->findChildren<QWidget*>();
    for (QWidget* part : parts)
        part->installEventFilter(this);
}

// Returns whether the event was used. popup() does not wait for a choice, so the menu must outlive
// this call; it belongs to the window or its kind, not to this method.
bool TAlertForm::ShowContextMenu(QContextMenuEvent* event)
{
    if (!m_contextMenu)
        return false;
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
    // True keeps the event from the watched widget. Without a menu the result is false, and the
    // widget handles the click as if no filter were there.
    if (event->type() == QEvent::ContextMenu)
        return ShowContextMenu(static_cast<QContextMenuEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void TAlertForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the window stays registered and keeps its data.
    hide();
    // An accepted close event would let Qt carry on with the close instead of leaving it at
    // hide().
    event->ignore();
}

// The order matters: the identity and caption are read first, the kind is built from them, and the
// features that work on a finished window follow.
void ConfigureAlertWindow(TAlertForm& window, const TIniFile& ini, const std::string& section)
{
    // The kind is fixed for the window's life.
    Assert(!window.m_kind);
    window.subscription = ini.ReadString(section, "subscription", "");
    window.suffix = ini.ReadString(section, "suffix", "");
    window.setWindowTitle(FromSystemText(ini.ReadString(section, "title", "Alerts")));
    window.setAccessibleName(window.windowTitle());
    const auto color = static_cast<TColor>(ini.ReadInteger(section, "color", DefaultColor));
    const TAlertWindowKindRow& row = AlertWindowKindOfDisplay(ini.ReadString(section, "display", ""));
    // m_kind is set only once the constructor has returned, so Kind() and KindAs() still give null
    // while it runs. If it throws, the window stays without a kind and goes on ignoring alerts.
    window.m_kind = row.Make(TAlertWindowKindSetup { window, ini, section, color });
    // The row lies in a table with static storage, so the pointer stays valid for the window's
    // life.
    window.m_kindRow = &row;
    // Needed here because the full top-list grid cannot be reached through the window until m_kind
    // is set.
    window.UpdateHalvikActions();
    window.m_connectionMarks = new TConnectionMarks(window, *window.m_connection);
    OfferHoldStill(window);
}
