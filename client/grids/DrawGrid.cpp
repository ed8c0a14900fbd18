/*
 * Keeps the rows, columns, current cell and scroll position of a grid and draws them through
 * overridable hooks. A change updates the fields at once and then asks RequestRepaint for a
 * region, which joins a paint already asked for, waits for a timer, or goes to Qt through
 * HandOver; paintEvent later draws from whatever the fields hold by then. The scroll position
 * lives in m_topRow, and the scroll bar is a copy that SyncScrollBar may bring up to date later.
 * User scrolling comes back through scrollContentsBy, which ignores the grid's own changes to the
 * bar.
 */
#include "DrawGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

namespace {

// Distance from a column border within which the header offers resizing.
constexpr int SizingReach = 3;
constexpr int InitialColCount = 5;

} // namespace

TDrawGrid::TDrawGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_colWidths(InitialColCount, 64)
    , m_color(FromQColor(QApplication::palette().color(QPalette::Base)))
    , m_fixedColor(FromQColor(QApplication::palette().color(QPalette::Button)))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Every paint covers its whole region: Qt need not fill it first, and the
    // viewport's pixels can be moved by scrolling.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    // Matches the initial options, which lack goThumbTracking; SetOptions switches it later.
    verticalScrollBar()->setTracking(false);
    // The grid has no menu of its own, its scroll bars included: a right-click
    // on them goes to the window, which offers its menu or none.
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { FlushPendingRepaint(); });
    m_scrollBarTimer.setSingleShot(true);
    // The flag is tested because the timer can outlast its reason: a sync that finds the bar
    // already right clears the flag and returns without stopping the timer.
    connect(&m_scrollBarTimer, &QTimer::timeout, this, [this] {
        if (m_scrollBarStale)
            SyncScrollBar(false);
    });
    // Before the user moves the bar it must cover every row.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { SyncScrollBar(true); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderPressed, this, [this] { SyncScrollBar(true); });
    SyncScrollBar(true);
}

void TDrawGrid::SetColCount(int count)
{
    count = std::max(count, 1);
    // Columns that stay keep their widths and added ones get the default. The current column is
    // then pulled back to the last one without asking SelectCell or calling CurrentCellChanged; a
    // column of -1 stays -1.
    m_colWidths.resize(static_cast<std::size_t>(count), m_defaultColWidth);
    m_col = std::min(m_col, count - 1);
    Invalidate();
}

void TDrawGrid::SetRowCount(int count)
{
    // Read before the change, since the repaint starts at the smaller count: going from 10 rows to
    // 7 repaints from row 7 down to the bottom of the viewport.
    const int old = m_rowCount;
    ChangeRowCount(count);
    // Rows that came or went are painted; the others show what they showed.
    InvalidateRowsFrom(std::min(old, m_rowCount));
}

void TDrawGrid::ChangeRowCount(int count)
{
    // Set before the selection is cleared, so ClearSelection finds the old row out of range and
    // requests no repaint for it.
    m_rowCount = std::max(count, FixedRows + 1);
    // The current row's content is gone: no other row takes its place.
    if (m_row >= m_rowCount)
        ClearSelection();
    ScrollBarChanged();
}

void TDrawGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = std::max(width, 0);
    std::fill(m_colWidths.begin(), m_colWidths.end(), m_defaultColWidth);
    Invalidate();
}

void TDrawGrid::SetDefaultRowHeight(int height)
{
    // Must stay above zero, because the row arithmetic divides by it. The top row is then brought
    // into range first, as the number of rows that fit depends on this height.
    m_defaultRowHeight = std::max(height, 1);
    ScrollBarChanged();
    Invalidate();
}

int TDrawGrid::ColWidths(int col) const
{
    return col >= 0 && col < ColCount() ? m_colWidths[static_cast<std::size_t>(col)] : 0;
}

void TDrawGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount())
        return;
    // A width of 0 hides the column: paintEvent skips it and MouseCoord cannot hit it, yet its
    // border can still be dragged open.
    m_colWidths[static_cast<std::size_t>(col)] = std::max(width, 0);
    Invalidate();
}

void TDrawGrid::SetOptions(TGridOptions options)
{
    m_options = options;
    // Without tracking the bar's value changes when the thumb is let go, so scrollContentsBy moves
    // the rows at that moment and not during the drag.
    verticalScrollBar()->setTracking((options & goThumbTracking) != 0);
    Invalidate();
}

void TDrawGrid::SetColor(TColor color)
{
    m_color = color;
    Invalidate();
}

void TDrawGrid::SetFixedColor(TColor color)
{
    m_fixedColor = color;
    Invalidate();
}

void TDrawGrid::SetCtl3D(bool on)
{
    m_ctl3D = on;
    Invalidate();
}

void TDrawGrid::SetVerticalScrollBar(bool allowed)
{
    m_verticalScrollBar = allowed;
    setVerticalScrollBarPolicy(allowed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    SyncScrollBar(true);
}

int TDrawGrid::VisibleRowCount() const
{
    // Rounds down, so a row cut off at the bottom does not count: a height of 130 with rows of 24
    // gives (130 - 24) / 24 = 4. The floor of 1 keeps paging and scrolling moving in a very low
    // viewport.
    return std::max((viewport()->height() - m_defaultRowHeight * FixedRows) / m_defaultRowHeight, 1);
}

bool TDrawGrid::RowInSight(int row) const
{
    // The header passes whatever the top row is. A data row partly cut off at the bottom still
    // counts as in sight, unlike in VisibleRowCount.
    if (row < 0 || row >= m_rowCount || (row >= FixedRows && row < m_topRow))
        return false;
    return RowTop(row) < viewport()->height();
}

QRect TDrawGrid::RowRect(int row) const
{
    if (!RowInSight(row))
        return {};
    return QRect(0, RowTop(row), ColLeft(ColCount()), m_defaultRowHeight).intersected(viewport()->rect());
}

QRect TDrawGrid::DataArea() const
{
    const int header = m_defaultRowHeight * FixedRows;
    return QRect(0, header, viewport()->width(), std::max(viewport()->height() - header, 0));
}

int TDrawGrid::MaxTopRow() const
{
    // The last page is filled where possible: 11 rows with the header and 4 visible give 7, so
    // rows 7 to 10 are shown. When everything fits, the result is the first data row.
    return std::max(m_rowCount - VisibleRowCount(), FixedRows);
}

void TDrawGrid::SetTopRow(int row)
{
    row = std::clamp(row, FixedRows, MaxTopRow());
    if (row == m_topRow)
        return;
    m_topRow = row;
    // A move the user asked for shows on the bar at once.
    SyncScrollBar(true);
    Invalidate();
}

void TDrawGrid::ScrollBarChanged()
{
    // Fewer rows or a taller viewport can leave the top row beyond its limit, which would show
    // blank space under the last row.
    const int top = std::clamp(m_topRow, FixedRows, MaxTopRow());
    if (top != m_topRow) {
        m_topRow = top;
        Invalidate();
    }
    m_scrollBarStale = true;
    // An empty region is enough here: the stale flag alone makes RequestRepaint arrange a
    // hand-over, so the bar is updated in step with the frames.
    RequestRepaint(QRegion());
}

// Asks the style where the thumb would lie for a given maximum without touching the bar. Page step
// and value come from the bar as it is, so the comparison in SyncScrollBar holds only once these
// two already match.
QRect TDrawGrid::ScrollBarThumb(int maximum) const
{
    const QScrollBar* bar = verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = 0;
    option.maximum = maximum;
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

void TDrawGrid::SyncScrollBar(bool exact)
{
    // Cleared in advance; the branch that postpones the change sets it again.
    m_scrollBarStale = false;
    // The bar counts whole rows: its value is the top row less the header.
    QScrollBar* bar = verticalScrollBar();
    const int maximum = MaxTopRow() - FixedRows;
    const int page = VisibleRowCount();
    const int value = m_topRow - FixedRows;
    // A different page or value is not compared by thumb but goes on to the update. The comparison
    // below also refuses to skip a maximum that goes to or from 0, since that decides whether a
    // bar shown as needed appears.
    if (bar->pageStep() == page && bar->value() == value) {
        if (bar->maximum() == maximum)
            return;
        // A range that grows or shrinks by less than a pixel of thumb is left:
        // repainting the bar costs more than the grid's own rows.
        if (!exact && (bar->maximum() > 0) == (maximum > 0)
            && ScrollBarThumb(bar->maximum()) == ScrollBarThumb(maximum))
            return;
    }
    if (exact) {
        m_scrollBarTimer.stop();
    } else if (m_lastScrollBarChange.isValid() && m_lastScrollBarChange.elapsed() < ScrollBarIntervalMs) {
        // Marked stale again so the timer, or an earlier hand-over that finds the interval over,
        // can retry. With the last change 40 ms ago, the timer runs for the remaining 60 ms.
        m_scrollBarStale = true;
        if (!m_scrollBarTimer.isActive())
            m_scrollBarTimer.start(static_cast<int>(ScrollBarIntervalMs - m_lastScrollBarChange.elapsed()));
        return;
    }
    m_lastScrollBarChange.start();
    // setRange can clamp the old value and setValue can change it, and both lead to
    // scrollContentsBy. Without this flag an intermediate value would be taken for a scroll by the
    // user and overwrite m_topRow.
    m_updatingScrollBar = true;
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setValue(value);
    m_updatingScrollBar = false;
}

void TDrawGrid::scrollContentsBy(int, int)
{
    if (m_updatingScrollBar)
        return;
    // Takes the position from the bar instead of the deltas. The clamp is needed because the bar's
    // range may lag behind the row count. m_topRow is set directly, as the bar already shows the
    // new value.
    const int row = std::clamp(verticalScrollBar()->value() + FixedRows, FixedRows, MaxTopRow());
    if (row != m_topRow) {
        m_topRow = row;
        Invalidate();
    }
}

// Scrolls by the smallest distance that shows the row whole. With 4 visible rows from row 1,
// asking for row 6 makes row 3 the top, so 3 to 6 are shown.
void TDrawGrid::ScrollIntoView(int row)
{
    if (row < FixedRows)
        return;
    if (row < m_topRow)
        SetTopRow(row);
    else if (row >= m_topRow + VisibleRowCount())
        SetTopRow(row - VisibleRowCount() + 1);
}

bool TDrawGrid::MoveCurrent(int col, int row)
{
    return SetCurrent(col, row, true);
}

bool TDrawGrid::SetCurrent(int col, int row, bool scrollIntoView)
{
    if (col < 0 || col >= ColCount() || row < FixedRows || row >= m_rowCount)
        return false;
    // Asked even when the cell is already current, and a refusal also prevents the scrolling.
    if (!SelectCell(col, row))
        return false;
    if (col != m_col || row != m_row) {
        // The row is repainted under its old and its new number, because losing the mark changes
        // its look as much as gaining it. Moving within one row requests the same row twice, which
        // the region absorbs.
        InvalidateRow(m_row);
        m_col = col;
        m_row = row;
        InvalidateRow(m_row);
        CurrentCellChanged();
    }
    if (scrollIntoView)
        ScrollIntoView(row);
    return true;
}

// Does not call CurrentCellChanged, so a derived grid that tracks the current cell gets no notice
// from here.
void TDrawGrid::ClearSelection()
{
    InvalidateRow(m_row);
    m_col = -1;
    m_row = -1;
}

// Neither checks the range nor calls CurrentCellChanged; the caller must pass a cell that exists.
void TDrawGrid::PlaceCurrent(int col, int row)
{
    InvalidateRow(m_row);
    m_col = col;
    m_row = row;
    InvalidateRow(m_row);
}

void TDrawGrid::RowsInsertedAtTop(int inserted, int count)
{
    // The current row follows its content down; a row of -1 is left alone.
    if (m_row >= FixedRows)
        m_row += inserted;
    m_rowCount = std::max(count, FixedRows + 1);
    if (m_row >= m_rowCount) {
        m_col = -1;
        m_row = -1;
    }
    ScrollBarChanged();
    const QRect area = DataArea();
    if (inserted <= 0 || area.isEmpty())
        return;
    // Capped at just over the height of the data area, since a longer move leaves nothing old on
    // screen. 1000 new rows of 24 in an area of 240 give min(1000, 11) * 24 = 264, and the product
    // stays small.
    const int shift = std::min(inserted, area.height() / m_defaultRowHeight + 1) * m_defaultRowHeight;
    const QRect uncovered(area.left(), area.top(), area.width(), std::min(shift, area.height()));
    if (m_paintRequested) {
        // Qt holds regions of the rows as they were; all of them are painted anew.
        RequestRepaint(area);
        return;
    }
    // What waits to be painted moves down with its rows.
    const QRegion moved = m_pendingRepaint.intersected(area).translated(0, shift).intersected(area);
    // Only the part in the data area moves; what waits in the header keeps its place.
    m_pendingRepaint = m_pendingRepaint.subtracted(area) + moved;
    // Several insertions before one frame add up to a single move: two single rows of 24 wait as
    // 48. This must be recorded before the request below, which may hand over at once.
    m_pendingShift = std::min(m_pendingShift + shift, area.height());
    RequestRepaint(uncovered);
    // Rows pushed past the last one leave only background behind.
    InvalidateRowsFrom(m_rowCount);
}

// Passing the column count gives the total width of the columns; a larger value would read past
// the widths.
int TDrawGrid::ColLeft(int col) const
{
    int left = 0;
    for (int i = 0; i < col; ++i)
        left += m_colWidths[static_cast<std::size_t>(i)];
    return left;
}

int TDrawGrid::RowTop(int row) const
{
    if (row < FixedRows)
        return row * m_defaultRowHeight;
    // With row 5 on top and a height of 24, row 5 lies at 24, right below the header, and row 7 at
    // 72. A data row above the top row would get a position over the header or higher, so callers
    // rule that out first.
    return (FixedRows + row - m_topRow) * m_defaultRowHeight;
}

// The rectangle is not clipped, so a cell cut off by the edge is returned at full size.
QRect TDrawGrid::CellRect(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= m_rowCount)
        return {};
    if (row >= FixedRows && row < m_topRow)
        return {};
    const int top = RowTop(row);
    const int left = ColLeft(col);
    if (top >= viewport()->height() || left >= viewport()->width())
        return {};
    return QRect(left, top, m_colWidths[static_cast<std::size_t>(col)], m_defaultRowHeight);
}

TGridCoord TDrawGrid::MouseCoord(int x, int y) const
{
    TGridCoord coord;
    if (x >= 0 && x < viewport()->width()) {
        int left = 0;
        for (int col = 0; col < ColCount(); ++col) {
            const int width = m_colWidths[static_cast<std::size_t>(col)];
            if (x < left + width) {
                coord.X = col;
                break;
            }
            left += width;
        }
    }
    if (y >= 0 && y < viewport()->height()) {
        const int slot = y / m_defaultRowHeight;
        // Inverse of RowTop: with row 5 on top and a height of 24, y = 80 falls in slot 3 and
        // gives row 5 + 3 - 1 = 7. Space below the last row leaves Y at -1.
        const int row = slot < FixedRows ? slot : m_topRow + slot - FixedRows;
        if (row < m_rowCount)
            coord.Y = row;
    }
    return coord;
}

void TDrawGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    const TGridCoord coord = MouseCoord(x, y);
    col = coord.X;
    row = coord.Y;
}

void TDrawGrid::Invalidate()
{
    RequestRepaint(viewport()->rect());
}

void TDrawGrid::InvalidateRow(int row)
{
    if (row < 0 || row >= m_rowCount || (row >= FixedRows && row < m_topRow))
        return;
    RequestRepaint(QRect(0, RowTop(row), viewport()->width(), m_defaultRowHeight));
}

void TDrawGrid::InvalidateRowsFrom(int row)
{
    // Rows scrolled out above are skipped, or the region would start over the header. A row equal
    // to the row count is fine and covers the background under the last row.
    row = std::max(row, m_topRow);
    const int top = RowTop(row);
    if (top < viewport()->height())
        RequestRepaint(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

void TDrawGrid::InvalidateCell(int col, int row)
{
    const QRect rect = CellRect(col, row);
    if (!rect.isEmpty())
        RequestRepaint(rect);
}

void TDrawGrid::RequestRepaint(const QRegion& region)
{
    const QRegion inSight = region.intersected(viewport()->rect());
    // While the timer runs, changes are gathered; its timeout hands them over together.
    if (m_repaintTimer.isActive()) {
        m_pendingRepaint += inSight;
        return;
    }
    // A paint already asked for and not yet made takes this change along.
    if (m_paintRequested) {
        // The hand-over for this frame has already happened, so the bar has to be synced here.
        if (m_scrollBarStale)
            SyncScrollBar(false);
        if (!inSight.isEmpty())
            viewport()->update(inSight);
        return;
    }
    m_pendingRepaint += inSight;
    // Nothing in sight changed: no paint would come of it.
    if (m_pendingRepaint.isEmpty() && m_pendingShift == 0 && !m_scrollBarStale)
        return;
    // A change 10 ms after a paint waits 6 ms normally, but 23 ms while streaming. A grid not yet
    // painted counts as having waited long enough.
    const qint64 interval = m_streaming ? StreamPaintIntervalMs : MinPaintIntervalMs;
    const qint64 sincePaint = m_lastPaint.isValid() ? m_lastPaint.elapsed() : interval;
    if (sincePaint >= interval) {
        // The full interval passed before this change, so the stream has ended and the shorter
        // interval applies again.
        m_streaming = false;
        HandOver();
        return;
    }
    m_repaintTimer.start(static_cast<int>(interval - sincePaint));
}

void TDrawGrid::FlushPendingRepaint()
{
    // Reaching the timeout means a change came too soon after the last paint, so the next wait
    // uses the longer interval.
    m_streaming = true;
    HandOver();
}

void TDrawGrid::HandOver()
{
    if (m_scrollBarStale)
        SyncScrollBar(false);
    // A grid out of sight gets no paint; it is painted whole when shown.
    if (!viewport()->isVisible()) {
        m_pendingShift = 0;
        m_pendingRepaint = QRegion();
        return;
    }
    const QRect area = DataArea();
    // The pixels move before the region is handed over, because RowsInsertedAtTop keeps the
    // waiting region in coordinates after the move. A shift as high as the data area leaves
    // nothing to move, and the area is painted instead.
    if (m_pendingShift > 0) {
        if (m_pendingShift < area.height())
            viewport()->scroll(0, m_pendingShift, area);
        else
            m_pendingRepaint += area;
        m_pendingShift = 0;
        m_paintRequested = true;
    }
    if (!m_pendingRepaint.isEmpty()) {
        m_paintRequested = true;
        // Emptied as it is handed over, so the next frame starts with nothing waiting.
        viewport()->update(std::exchange(m_pendingRepaint, QRegion()));
    }
    // A frame starts with what it paints; a scroll bar alone is no frame.
    if (m_paintRequested)
        m_lastPaint.start();
}

void TDrawGrid::DrawCell(QPainter& painter, int, int, const QRect& rect, TGridDrawState state)
{
    painter.fillRect(rect, ToQColor(state.Fixed ? m_fixedColor : m_color));
}

bool TDrawGrid::SelectCell(int col, int row)
{
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(col, row, canSelect);
    return canSelect;
}

void TDrawGrid::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{ }

void TDrawGrid::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{ }

void TDrawGrid::DrawCurrentMark(QPainter&)
{ }

void TDrawGrid::DrawOverlay(QPainter&)
{ }

void TDrawGrid::paintEvent(QPaintEvent* event)
{
    // Both are set before drawing, so a change made by a drawing hook waits for the next frame
    // instead of counting as part of this one.
    m_lastPaint.start();
    m_paintRequested = false;
    QPainter painter(viewport());
    // This is the bounding rectangle of the region, so cells lying between two separate changed
    // rows are drawn as well.
    const QRect dirty = event->rect();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const bool focused = hasFocus();
    const int gridWidth = ColLeft(ColCount());

    auto paintRow = [&](int row, int top) {
        const QRect rowRect(0, top, width, m_defaultRowHeight);
        if (!rowRect.intersects(dirty))
            return;
        int left = 0;
        for (int col = 0; col < ColCount() && left < width; ++col) {
            const QRect rect(left, top, m_colWidths[static_cast<std::size_t>(col)], m_defaultRowHeight);
            // Advanced before the skip below, or the columns after a skipped one would be drawn
            // too far left.
            left += rect.width();
            if (rect.isEmpty() || !rect.intersects(dirty))
                continue;
            TGridDrawState state;
            state.Fixed = row < FixedRows;
            // With goRowSelect the whole row is selected, while the focused state stays with the
            // one current cell.
            const bool current = row == m_row && (col == m_col || (m_options & goRowSelect) != 0);
            state.Selected = !state.Fixed && current;
            state.Focused = !state.Fixed && row == m_row && col == m_col && focused;
            // Keeps a pen, font or clip set by DrawCell from reaching the next cell.
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, col, row, rect, state);
            painter.restore();
        }
    };

    for (int row = 0; row < FixedRows; ++row)
        paintRow(row, RowTop(row));
    // After the loop this holds the lower edge of the last row, where the background fill begins.
    int top = RowTop(m_topRow);
    for (int row = m_topRow; row < m_rowCount && top < height; ++row, top += m_defaultRowHeight)
        paintRow(row, top);

    // What no cell covers shows the grid's background.
    const QColor background = ToQColor(m_color);
    // The right strip takes the full height and the fill below stops at the last column, so they
    // do not overlap. Both are needed because Qt does not clear the viewport before painting.
    if (gridWidth < width)
        painter.fillRect(QRect(gridWidth, 0, width - gridWidth, height).intersected(dirty), background);
    if (top < height)
        painter.fillRect(
            QRect(0, top, std::min(gridWidth, width), height - top).intersected(dirty), background);
    if (RowInSight(m_row))
        DrawCurrentMark(painter);
    DrawOverlay(painter);
}

void TDrawGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Brings the top row into range for the new height first; the exact sync then copies it and
    // the new page to the bar without waiting.
    ScrollBarChanged();
    SyncScrollBar(true);
    Invalidate();
}

int TDrawGrid::SizingBorderAt(int x, int y) const
{
    if ((m_options & goColSizing) == 0 || y < 0 || y >= m_defaultRowHeight * FixedRows)
        return -1;
    // The last matching border wins, so a column shrunk to nothing can grow again.
    int found = -1;
    int right = 0;
    for (int col = 0; col < ColCount(); ++col) {
        right += m_colWidths[static_cast<std::size_t>(col)];
        // A border at 64 is caught from x = 61 to 66, six pixels in all.
        if (x >= right - SizingReach && x <= right + SizingReach - 1)
            found = col;
    }
    return found;
}

void TDrawGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Stays false when the press starts a resize, so its release does not count as a click.
        m_leftPressed = false;
        const int border = SizingBorderAt(pos.x(), pos.y());
        if (border >= 0) {
            m_sizingCol = border;
            // Keeps the border from jumping to the pointer: pressing at 62 on a border at 64
            // stores 2, and moving to 100 puts the border at 102.
            m_sizingOffset = ColLeft(border + 1) - pos.x();
            return;
        }
        m_leftPressed = true;
        m_leftDragged = false;
        m_leftPressPos = pos;
        // A press never scrolls: what is under the pointer must stay there
        // until the button comes up.
        const TGridCoord cell = MouseCoord(pos.x(), pos.y());
        // Presses on the header or beyond the cells leave the current cell as it is, but MouseDown
        // still runs for them.
        if (cell.X >= 0 && cell.Y >= FixedRows)
            SetCurrent(cell.X, cell.Y, false);
    }
    QAbstractScrollArea::mousePressEvent(event);
    MouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_sizingCol >= 0) {
        SetColWidths(m_sizingCol, pos.x() + m_sizingOffset - ColLeft(m_sizingCol));
        return;
    }
    // Once set, this stays set until the next press, so dragging away and back does not make a
    // click.
    if (m_leftPressed && (pos - m_leftPressPos).manhattanLength() >= QApplication::startDragDistance())
        m_leftDragged = true;
    if (SizingBorderAt(pos.x(), pos.y()) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_sizingCol >= 0 && event->button() == Qt::LeftButton) {
        SetColWidths(m_sizingCol, pos.x() + m_sizingOffset - ColLeft(m_sizingCol));
        m_sizingCol = -1;
    }
    // After a resize MouseUp runs too, though no MouseDown came before it.
    QAbstractScrollArea::mouseReleaseEvent(event);
    MouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
    // Cleared after MouseUp, because LeftClickCompleted reads it there.
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
}

void TDrawGrid::keyPressEvent(QKeyEvent* event)
{
    const int page = VisibleRowCount();
    const bool rowSelect = (m_options & goRowSelect) != 0;
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    int col = std::max(m_col, 0);
    // With no current cell, movement starts from the top row: if that is row 5, Down selects row
    // 6.
    int row = m_row < FixedRows ? m_topRow : m_row;
    switch (event->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_PageUp:
        row -= page;
        break;
    case Qt::Key_PageDown:
        row += page;
        break;
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Home:
        if (control || rowSelect)
            row = FixedRows;
        else
            col = 0;
        break;
    case Qt::Key_End:
        if (control || rowSelect)
            row = m_rowCount - 1;
        else
            col = ColCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Clamping makes a page step near the end land on the last row. The key counts as handled even
    // if SelectCell refuses the move.
    MoveCurrent(std::clamp(col, 0, ColCount() - 1), std::clamp(row, FixedRows, m_rowCount - 1));
    event->accept();
}

// Focus changes alter the focused cell's state.
void TDrawGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    InvalidateRow(m_row);
}

void TDrawGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateRow(m_row);
}
