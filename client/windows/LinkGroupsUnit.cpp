/*
 * Lets windows share a symbol by colour. Attach gives a window a badge, a colour submenu and a
 * route for its grids' chosen symbols; it has to run before the other calls have any effect on
 * that window's colour. The badge holds the colour name, so there is no second copy to keep in
 * step, and Colour and SetColour go through it. A chosen symbol passes through HandOver, which
 * frames it in the other windows of the colour and then sends it on.
 */
#include "LinkGroupsUnit.h"

#include "AlertGrid.h"
#include "AlertWindowUnit.h"
#include "DebugLog.h"
#include "LinkGroups.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <optional>

namespace {

constexpr int BadgeSize = 14;
constexpr int BadgeMargin = 3;

QColor GroupColour(const TLinkGroup& group)
{
    return QColor::fromRgb(group.Rgb);
}

// The badge: a square of the colour with the name's first letter, dark or
// light as the colour needs, sitting in the top right corner of the client
// area above the grid. It also keeps the window's colour.
class TLinkBadge : public QWidget {
public:
    explicit TLinkBadge(TAlertForm& window)
        : QWidget(&window)
    {
        setObjectName(QStringLiteral("LinkColourBadge"));
        // The badge lies over the client area, so mouse events must pass through to what is
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(BadgeSize, BadgeSize);
        hide();
        // The badge is in no layout, so it watches the window's resize and layout events to keep
        // its corner.
        window.installEventFilter(this);
    }

    const QString& Name() const { return m_name; }
    void SetName(const QString& name)
    {
        m_name = name;
        setAccessibleName(name.isEmpty() ? QString() : QStringLiteral("Link colour ") + name);
        setVisible(!name.isEmpty());
        // The badge is placed again on each change of name and raised, so that it is not covered
        // by the grid.
        Place();
        raise();
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent()
            && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            Place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const TLinkGroup* group = FindLinkGroup(m_name.toStdString());
        if (!group)
            return;
        QPainter painter(this);
        const QColor colour = GroupColour(*group);
        painter.fillRect(rect(), colour);
        painter.setPen(Qt::black);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
        // reduced by 1 to keep the right and bottom edges inside the badge.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // Lightness runs from 0 to 255; above 128 the letter is black, otherwise white.
        painter.setPen(colour.lightness() > 128 ? Qt::black : Qt::white);
        QFont letterFont = font();
        letterFont.setPixelSize(BadgeSize - 4);
        letterFont.setBold(true);
        painter.setFont(letterFont);
        painter.drawText(rect(), Qt::AlignCenter, m_name.left(1));
    }

private:
    void Place()
    {
        const QWidget* window = parentWidget();
        // In a window 400 pixels wide the badge starts at 400 - 14 - 3 = 383, which leaves a
        // margin of 3 at the right.
        move(window->width() - BadgeSize - BadgeMargin, BadgeMargin);
        raise();
    }

    QString m_name;
};

TLinkBadge* BadgeOf(const TAlertForm& window)
{
    // The lookup goes by object name, which must match the one the badge gives itself. It gives
    // null for a window that was never attached, and callers check for that.
    return window.findChild<TLinkBadge*>(QStringLiteral("LinkColourBadge"), Qt::FindDirectChildrenOnly);
}

QIcon Swatch(const TLinkGroup& group)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(GroupColour(group));
    return QIcon(pixmap);
}

void MarkWindow(TAlertForm& window, const std::optional<std::string>& symbol, const QColor& colour)
{
    // An empty symbol removes the frames from the window's grids.
    for (TAlertGrid* grid : window.findChildren<TAlertGrid*>())
        grid->SetLinkedSymbol(symbol, colour);
}

} // namespace

void TLinkGroups::Attach(TAlertForm& window)
{
    // The list holds guarded pointers, which become null when a window is destroyed, so HandOver
    // can skip it.
    m_windows.emplace_back(&window);
    // The window owns the badge as its parent, and BadgeOf finds it again later.
    new TLinkBadge(window);

    QMenu* menu = window.ContextMenu();
    if (!menu) {
        menu = new QMenu(&window);
        menu->setObjectName(QStringLiteral("WindowMenu"));
        menu->setAccessibleName(QStringLiteral("Window"));
        window.SetContextMenu(menu);
    } else {
        menu->addSeparator();
    }
    QMenu* colours = menu->addMenu(QStringLiteral("Link Colour"));
    colours->setObjectName(QStringLiteral("LinkColourMenu"));
    colours->setAccessibleName(QStringLiteral("Link Colour"));
    auto* choices = new QActionGroup(colours);
    choices->setExclusive(true);
    const auto addChoice = [&](const QString& name, const QIcon& icon) {
        QAction* action = colours->addAction(icon, name.isEmpty() ? QStringLiteral("None") : name);
        action->setObjectName(
            QStringLiteral("LinkColour%1Action").arg(name.isEmpty() ? QStringLiteral("None") : name));
        action->setCheckable(true);
        // A new badge has no name, so None starts out checked.
        action->setChecked(name.isEmpty());
        choices->addAction(action);
        // The name is captured by value because the lambda outlives this call. The window as
        // context ends the connection when it is destroyed.
        QObject::connect(action, &QAction::triggered, &window, [this, &window, name] {
            GuardedCall("LinkGroupsUnit, TLinkGroups.SetColour", [&] { SetColour(window, name); });
        });
    };
    addChoice(QString(), QIcon());
    for (const TLinkGroup& group : LinkGroups)
        addChoice(QString::fromLatin1(group.Name), Swatch(group));
    // The check mark follows the colour however it was set.
    QObject::connect(colours, &QMenu::aboutToShow, colours, [colours, &window] {
        GuardedCall("LinkGroupsUnit, TLinkGroups.LinkColourMenuPopup", [&] {
            const QString current = Colour(window);
            for (QAction* action : colours->actions())
                action->setChecked(action->text() == (current.isEmpty() ? QStringLiteral("None") : current));
        });
    });

    // Only grids that exist now are routed, so the window's grids must be made before it is
    // attached.
    for (TAlertGrid* grid : window.findChildren<TAlertGrid*>())
        grid->OnSymbolChosen = [this, &window](const std::string& symbol) { HandOver(window, symbol); };
}

QString TLinkGroups::Colour(const TAlertForm& window)
{
    const TLinkBadge* badge = BadgeOf(window);
    return badge ? badge->Name() : QString();
}

void TLinkGroups::SetColour(TAlertForm& window, const QString& name)
{
    TLinkBadge* badge = BadgeOf(window);
    if (!badge)
        return;
    // The name is reduced to a known one before the comparison, so an unknown name on a window
    // without a colour counts as no change and is not reported.
    const QString known = FindLinkGroup(name.toStdString()) ? name : QString();
    if (known == badge->Name())
        return;
    badge->SetName(known);
    window.SetDescriptionPart(
        QStringLiteral("link colour"), known.isEmpty() ? QString() : QStringLiteral("Link colour: ") + known);
    // The frames came from the previous colour's windows and no longer apply.
    MarkWindow(window, std::nullopt, QColor());
    if (OnColourChanged)
        OnColourChanged(window, known);
}

void TLinkGroups::HandOver(TAlertForm& from, const std::string& symbol)
{
    const TAlertWindowServices& services = from.Services();
    const QString colour = Colour(from);
    const TLinkGroup* group = FindLinkGroup(colour.toStdString());
    if (!group) {
        if (services.HandOverSymbol)
            services.HandOverSymbol(symbol);
        return;
    }
    // The other windows of the colour show the symbol first: a failing
    // hand-over shows its own message and must not keep them from it.
    for (const QPointer<TAlertForm>& window : m_windows) {
        // The sending window is skipped, and so are destroyed ones. With two red windows and one
        // blue, a symbol chosen in the first red window is framed in the second red one only.
        if (window && window != &from && Colour(*window) == colour)
            MarkWindow(*window, symbol, GroupColour(*group));
    }
    // The group route replaces the window's own hand-over, so the symbol goes out once. With
    // neither set, it is only framed.
    if (HandOverGroupSymbol)
        HandOverGroupSymbol(symbol, group->Name);
    else if (services.HandOverSymbol)
        services.HandOverSymbol(symbol);
}
