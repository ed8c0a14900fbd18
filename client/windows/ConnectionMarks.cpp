/*
 * Turns the session's health into what one alert window shows: a strip of text, a shaded grid, a
 * gap line and a description. Health changes arrive through a listener and alerts through
 * AlertShown; both update a few remembered times and flags and then end in Show, which derives the
 * visible state afresh. A window that keeps history marks each reconnect once in its grid, while
 * the others stay stale until an alert arrives with the session working. The text functions at the
 * top hold no state and work on times in days.
 */
#include "ConnectionMarks.h"

#include "AlertGrid.h"
#include "AlertWindowKind.h"
#include "AlertWindowUnit.h"
#include "MainConnectionUnit.h"
#include "SystemText.h"

#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr qsizetype StopTextLength = 80;
constexpr int StripPadding = 3;
const QColor StripAmber(255, 196, 0);
const QColor StripRed(190, 30, 30);

// Rounded to the millisecond first: a time in days is seldom exact in binary.
std::int64_t WholeSeconds(double days)
{
    const std::int64_t milliseconds = std::llround(days * SecondsPerDay * 1000.0);
    // Integer division drops the fraction toward zero, so negatives are shifted first to round
    // down: -500 ms gives -1499 / 1000 = -1, not 0.
    return milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
}

bool NameIn(const TAlertWindowKindRow& kind, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (std::strcmp(kind.Name, name) == 0)
            return true;
    }
    return false;
}

} // namespace

QString TimeOfDayText(double days)
{
    const std::int64_t seconds = WholeSeconds(days);
    // The remainder of a negative count is negative, so a day is added and the remainder taken
    // again: -1 gives 86399, shown as 23:59:59.
    const auto ofDay = static_cast<int>(((seconds % 86400) + 86400) % 86400);
    return QTime::fromMSecsSinceStartOfDay(ofDay * 1000).toString(QStringLiteral("HH:mm:ss"));
}

QString StaleText(const TSessionHealth& health)
{
    switch (health.Condition) {
    case TSessionCondition::Working:
        return {};
    case TSessionCondition::NotLoggedIn:
        return QStringLiteral("Not logged in");
    case TSessionCondition::Connecting:
        return QStringLiteral("Not connected yet \u2013 connecting");
    case TSessionCondition::Disconnected:
        return QStringLiteral("Disconnected since %1 \u2013 reconnecting").arg(TimeOfDayText(health.Since));
    case TSessionCondition::Stalled:
        return QStringLiteral("No answer from the server since %1 \u2013 reconnecting")
            .arg(TimeOfDayText(health.Since));
    case TSessionCondition::Stopped: {
        if (health.StopText.empty())
            return QStringLiteral("Refused by the server");
        // One character beyond the limit is asked for, to tell a text of exactly 80 from a longer
        // one. The longer one is cut to 79 plus the ellipsis, so the result stays within 80.
        QString text = FromSystemTextPrefix(health.StopText, StopTextLength + 1);
        if (text.size() > StopTextLength)
            text = text.left(StopTextLength - 1) + QChar(0x2026);
        return text;
    }
    }
    return {};
}

QString GapText(const TSessionHealth& health)
{
    // A zero LostAt means there was no outage, so the first connection yields no gap text.
    if (!health.Working() || health.LostAt == 0)
        return {};
    return QStringLiteral("reconnected %1 \u2013 alerts may be missing since %2")
        .arg(TimeOfDayText(health.Since), TimeOfDayText(health.LostAt));
}

bool KeepsHistory(const TAlertWindowKindRow& kind)
{
    return NameIn(kind, { "quickstrike", "symbol", "simplelist", "grolla", "zandor" });
}

bool ScrollsWithAlerts(const TAlertWindowKindRow& kind)
{
    return NameIn(kind, { "quickstrike", "symbol", "simplelist", "grolla", "zandor", "set" });
}

TConnectionStrip::TConnectionStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectionStrip"));
    // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

void TConnectionStrip::SetText(const QString& text, bool refused)
{
    // A new strip already holds an empty text and no refusal, so a first call with those values
    // returns here and the strip stays hidden as the constructor left it.
    if (text == m_text && refused == m_refused)
        return;
    m_text = text;
    m_refused = refused;
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    update();
}

QSize TConnectionStrip::sizeHint() const
{
    return QSize(
        QFontMetrics(font()).horizontalAdvance(m_text), QFontMetrics(font()).height() + 2 * StripPadding);
}

void TConnectionStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_refused ? StripRed : StripAmber);
    painter.setPen(m_refused ? Qt::white : Qt::black);
    // The text keeps 6 pixels free at each side and is elided to the remaining width, so a narrow
    // window shortens it with an ellipsis.
    const QRect area = rect().adjusted(StripPadding * 2, 0, -StripPadding * 2, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, area.width()));
}

TConnectionMarks::TConnectionMarks(TAlertForm& window, TMainConnection& connection)
    : QObject(&window)
    , m_window(window)
    , m_connection(connection)
    , m_strip(new TConnectionStrip(&window))
    , m_keepsHistory(window.KindRow() && KeepsHistory(*window.KindRow()))
{
    setObjectName(QStringLiteral("ConnectionMarks"));
    // Index 0 puts the strip above the rest of the window's content. With any other kind of layout
    // it remains a plain child of the window.
    if (auto* layout = qobject_cast<QVBoxLayout*>(window.layout()))
        layout->insertWidget(0, m_strip);
    // The window may go before the session manager, which keeps its listeners.
    connection.AddHealthListener([self = QPointer<TConnectionMarks>(this)] {
        if (self)
            self->HealthChanged();
    });
    // The listener reports later changes, so the state at creation is taken over here.
    HealthChanged();
}

void TConnectionMarks::HealthChanged()
{
    const TSessionHealth& health = m_connection.Health();
    if (!health.Working()) {
        m_awaitingList = true;
    } else if (health.LostAt != 0 && health.Since != m_markedReconnect) {
        m_markedReconnect = health.Since;
        if (m_keepsHistory && m_window.Kind())
            m_window.Kind()->Grid().MarkGap(GapText(health));
    }
    Show();
}

void TConnectionMarks::AlertShown()
{
    m_lastAlert = m_connection.Now();
    // An alert that comes while the session is not working leaves the flag set, so the window goes
    // on waiting for its list.
    const bool listArrived = m_awaitingList && m_connection.Health().Working();
    if (listArrived)
        m_awaitingList = false;
    // The text changes once a second at most, however fast alerts come.
    const std::int64_t second = WholeSeconds(m_lastAlert);
    // The list's arrival must refresh at once even within the same second, because it takes the
    // waiting text off the strip.
    if (listArrived || second != m_lastAlertSecond) {
        m_lastAlertSecond = second;
        Show();
    }
}

QString TConnectionMarks::Description() const
{
    QStringList parts;
    if (!m_strip->Text().isEmpty())
        parts.append(m_strip->Text());
    if (m_window.Kind()) {
        const TAlertGrid& grid = m_window.Kind()->Grid();
        if (grid.GapIndex())
            parts.append(grid.GapText());
    }
    // The second starts at -1 and is set by the first alert, so a negative value means none has
    // come yet.
    parts.append(m_lastAlertSecond < 0 ? QStringLiteral("No alert yet")
                                       : QStringLiteral("Last alert %1").arg(TimeOfDayText(m_lastAlert)));
    return parts.join(QStringLiteral(". "));
}

void TConnectionMarks::Show()
{
    const TSessionHealth& health = m_connection.Health();
    QString text = StaleText(health);
    // A health problem takes precedence over waiting for the list. Windows that keep history never
    // wait, since their old rows remain valid and the gap line marks the break.
    if (text.isEmpty() && !m_keepsHistory && m_awaitingList)
        text = (health.LostAt != 0 ? QStringLiteral("Reconnected %1 \u2013 waiting for the list")
                                   : QStringLiteral("Connected %1 \u2013 waiting for the list"))
                   .arg(TimeOfDayText(health.Since));
    // The strip is set before Description is called, which reads the strip's text back; the other
    // order would describe the previous state.
    m_strip->SetText(text, health.Condition == TSessionCondition::Stopped);
    const QString description = Description();
    m_window.SetDescriptionPart(QStringLiteral("connection"), description);
    if (m_window.Kind()) {
        TAlertGrid& grid = m_window.Kind()->Grid();
        // The grid is shaded exactly when the strip has text, so the two cannot disagree.
        grid.SetStale(!text.isEmpty());
        grid.setAccessibleDescription(description);
        grid.setToolTip(description);
    }
}
