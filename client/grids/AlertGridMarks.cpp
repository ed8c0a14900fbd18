// What an alert grid draws over its rows: the shading of a list that is not
// live, the line where alerts may be missing, and the label of a list that
// holds still under the pointer.
#include "AlertGrid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int PollIdleMs = 250;
constexpr int GapLineWidth = 2;
constexpr int LabelMargin = 4;
const QColor GapColor(255, 170, 0);
const QColor StaleShade(0, 0, 0, 110);
const QColor StaleHatch(160, 160, 160, 120);
const QColor PauseBackground(40, 90, 200);

QFont LabelFont(const QFont& cellFont, int rowHeight)
{
    QFont font = cellFont;
    font.setPixelSize(std::max(rowHeight * 3 / 5, 8));
    return font;
}

} // namespace

void TAlertGrid::SetUpHoldStill()
{
    m_holdTimer.setInterval(PollIdleMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { m_hold.CheckIdle(); });
    m_hold.OnChanged = [this] {
        if (m_hold.Holding()) {
            m_holdTimer.start();
            return;
        }
        m_holdTimer.stop();
        m_heldBack = 0;
        CatchUp();
        // The label goes, and rows pushed at once leave nothing of it behind.
        Invalidate();
    };
}

void TAlertGrid::SetStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    Invalidate();
}

void TAlertGrid::MarkGap(const QString& text)
{
    if (EntryCount() == 0 && m_heldBack == 0) {
        ClearGap();
        return;
    }
    // Entries still held back came after the ones shown and before the mark.
    m_gapIndex = -m_heldBack;
    m_gapText = text;
    Invalidate();
}

void TAlertGrid::ClearGap()
{
    if (!m_gapIndex)
        return;
    m_gapIndex.reset();
    m_gapText.clear();
    Invalidate();
}

std::optional<int> TAlertGrid::GapIndex() const
{
    if (m_gapIndex && *m_gapIndex < 0)
        return std::nullopt;
    return m_gapIndex;
}

void TAlertGrid::GapPushed(int pushed, int count)
{
    // Shading is drawn in place: pixels moved down by the push would misalign it.
    if (m_stale)
        Invalidate();
    if (!m_gapIndex)
        return;
    *m_gapIndex += pushed;
    // The entries from before the mark have left the list.
    if (*m_gapIndex >= count)
        ClearGap();
}

bool TAlertGrid::HoldBack(int alerts)
{
    if (!m_hold.Holding())
        return false;
    const QRect before = PauseLabelRect();
    m_heldBack += alerts;
    viewport()->update(before.united(PauseLabelRect()));
    return true;
}

QString TAlertGrid::PauseText() const
{
    if (m_heldBack == 0)
        return {};
    return QStringLiteral("Paused \u2013 %1 new").arg(m_heldBack);
}

QRect TAlertGrid::PauseLabelRect() const
{
    const QString text = PauseText();
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(LabelFont(CellFont(), DefaultRowHeight()));
    const QSize size(metrics.horizontalAdvance(text) + 2 * LabelMargin, metrics.height() + LabelMargin);
    const QRect area = viewport()->rect();
    return QRect(area.right() - LabelMargin - size.width() + 1,
        area.bottom() - LabelMargin - size.height() + 1, size.width(), size.height());
}

QRect TAlertGrid::GapLineAt(int index) const
{
    const int row = index + FixedRows;
    int y = -1;
    if (RowInSight(row))
        y = RowRect(row).top();
    else if (row - 1 >= FixedRows && RowInSight(row - 1))
        y = RowRect(row - 1).bottom() + 1;
    if (y < 0)
        return {};
    const int width = std::min(viewport()->width(), RowRect(FixedRows - 1).width());
    return QRect(0, y - GapLineWidth / 2, width, GapLineWidth);
}

QRect TAlertGrid::GapLineRect() const
{
    const std::optional<int> index = GapIndex();
    return index ? GapLineAt(*index) : QRect();
}

void TAlertGrid::DrawOverlay(QPainter& painter)
{
    const QRect line = GapLineRect();
    if (!line.isEmpty()) {
        painter.fillRect(line, GapColor);
        // The text sits on the line at its right end, within two thirds of
        // it, so that the symbols of the rows around it stay in sight.
        const QFont font = LabelFont(CellFont(), DefaultRowHeight());
        const QFontMetrics metrics(font);
        const QString text
            = metrics.elidedText(m_gapText, Qt::ElideRight, line.width() * 2 / 3 - 2 * LabelMargin);
        if (!text.isEmpty() && text != QStringLiteral("\u2026")) {
            const int width = metrics.horizontalAdvance(text) + 2 * LabelMargin;
            const int height = metrics.height();
            const QRect tag(line.right() - width + 1, line.center().y() - height / 2, width, height);
            painter.fillRect(tag, GapColor);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(tag, Qt::AlignCenter, text);
        }
    }
    if (m_stale) {
        const QRect area = viewport()->rect();
        painter.fillRect(area, StaleShade);
        painter.fillRect(area, QBrush(StaleHatch, Qt::BDiagPattern));
    }
    const QRect label = PauseLabelRect();
    if (!label.isEmpty()) {
        painter.fillRect(label, PauseBackground);
        painter.setFont(LabelFont(CellFont(), DefaultRowHeight()));
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, PauseText());
    }
}

bool TAlertGrid::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_hold.PointerEntered();
        break;
    case QEvent::Leave:
        m_hold.PointerLeft();
        break;
    case QEvent::MouseMove:
        m_hold.PointerMoved();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_hold.ButtonPressed();
        break;
    case QEvent::MouseButtonRelease:
        m_hold.ButtonReleased();
        break;
    default:
        break;
    }
    return TDrawGrid::viewportEvent(event);
}
