#pragma once

#include "ColorTools.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <functional>
#include <vector>

class QPainter;

// Options of the owner-drawn grid.
enum TGridOption : unsigned {
    goColSizing = 1u << 0, // the user drags column borders in the header row
    goThumbTracking = 1u << 1, // the grid scrolls while the scroll thumb is dragged
    goRowSelect = 1u << 2, // the current row is selected as a whole
};
using TGridOptions = unsigned;

// How a cell is to be drawn.
struct TGridDrawState {
    bool Selected = false;
    bool Focused = false;
    bool Fixed = false;
};

// A cell's column and row; -1 on an axis that misses every cell.
struct TGridCoord {
    int X = -1;
    int Y = -1;
};

// The owner-drawn grid every alert grid derives from: one fixed header row
// that never scrolls away, no fixed column, columns laid out from the left
// with no horizontal scrolling, data rows scrolled vertically by whole rows,
// all of one height. Cells are drawn only through DrawCell, and only the
// rows in sight are painted. Every change requests a repaint with update(),
// so a burst of changes is painted once, with the newest data; and repaints
// come at most at display rate: a change soon after a paint waits for the
// rest of the frame, while the first change after a quiet spell is painted
// at once. While changes keep coming, paints come every other frame: each is
// still on screen well within a twentieth of a second, and a stream of alerts
// costs half the painting. Rows inserted at the top move the pixels already
// on screen down and paint only what they uncover, and the scroll bar is
// brought up to date with a frame, only when its thumb would look different,
// and while rows stream in at most every ScrollBarIntervalMs.
class TDrawGrid : public QAbstractScrollArea {
public:
    static constexpr int FixedRows = 1;
    // Shortest time between two paints of the grid, about one display frame.
    static constexpr int MinPaintIntervalMs = 16;
    // Shortest time between two paints while changes keep coming.
    static constexpr int StreamPaintIntervalMs = 33;
    // Shortest time between two changes of the scroll bar that rows coming
    // or going make: its paint (and the flush of its whole height) costs more
    // than the rows of a frame, and a thumb a tenth of a second late shows
    // nothing amiss. What the user does to the bar shows at once.
    static constexpr int ScrollBarIntervalMs = 100;

    explicit TDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return static_cast<int>(m_colWidths.size()); }
    void SetColCount(int count);
    int RowCount() const { return m_rowCount; }
    // At least the header row and one more.
    void SetRowCount(int count);

    int DefaultColWidth() const { return m_defaultColWidth; }
    // Every column takes the new width, as the platform grid does.
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);

    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions options);

    // Background of data cells and of the area beyond the cells.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // Background of header cells; the system's button face unless set.
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);
    // Raised header bevels and the wider header margins.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);

    // Whether a vertical scroll bar may appear when rows overflow; a
    // horizontal one never does.
    bool VerticalScrollBar() const { return m_verticalScrollBar; }
    void SetVerticalScrollBar(bool allowed);

    // First data row in sight, at least 1.
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    // Number of data rows that fit wholly below the header, at least 1.
    int VisibleRowCount() const;
    // Whether any part of the row is in sight.
    bool RowInSight(int row) const;
    // The row's cells together, clipped to the viewport; empty out of sight.
    QRect RowRect(int row) const;

    // The current cell; -1 when nothing is selected. A new grid has a
    // current cell in row 1, column 0.
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    // Moves the current cell there when SelectCell agrees, scrolling it into
    // sight; returns whether it moved. Fixed rows cannot become current.
    bool MoveCurrent(int col, int row);
    // No cell is current or selected any more.
    void ClearSelection();

    // Viewport coordinates; an empty rectangle for a cell out of sight.
    QRect CellRect(int col, int row) const;
    TGridCoord MouseCoord(int x, int y) const;
    void MouseToCell(int x, int y, int& col, int& row) const;

    // Whether a change waits to be painted.
    bool RepaintPending() const
    {
        return m_repaintTimer.isActive() || m_paintRequested || m_scrollBarTimer.isActive();
    }

    void Invalidate();
    void InvalidateRow(int row);
    void InvalidateCell(int col, int row);

    // Consulted before a cell becomes current; unset allows every cell.
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;

protected:
    // Draws one cell; the painter is clipped to rect. The default fills the
    // cell with its background colour.
    virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    // Asked before a cell becomes current; the default asks OnSelectCell.
    virtual bool SelectCell(int col, int row);
    // Called after the current cell moved to another cell.
    virtual void CurrentCellChanged() { }
    // Marks the current cell after the cells are drawn; the default draws nothing.
    virtual void DrawCurrentMark(QPainter& painter);
    // Draws over the painted cells, last of all; the default draws nothing.
    virtual void DrawOverlay(QPainter& painter);
    // Makes the cell current without asking SelectCell or scrolling.
    void PlaceCurrent(int col, int row);
    // `inserted` rows came in above the first data row and there are now
    // `count` rows: the rows in sight move down by as many on screen, only the
    // rows they uncover are painted, and the current row stays with its
    // content, or there is none when its content left the grid.
    void RowsInsertedAtTop(int inserted, int count);
    // The row count changes without a repaint: the caller repaints what changed.
    void ChangeRowCount(int count);
    // Runs after the grid's own handling of a pressed mouse button, except for
    // a press that starts a column resize; x and y are viewport coordinates.
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // Runs after the grid's own handling of a released mouse button;
    // x and y are viewport coordinates.
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // During MouseUp of the left button: whether that button went down in the
    // grid and has since neither resized a column nor been dragged farther than
    // the platform's drag distance, so that its release completes a click.
    bool LeftClickCompleted() const { return m_leftPressed && !m_leftDragged; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int ColLeft(int col) const;
    int RowTop(int row) const;
    int SizingBorderAt(int x, int y) const;
    int MaxTopRow() const;
    // Below the header row: the part of the viewport that scrolls.
    QRect DataArea() const;
    void InvalidateRowsFrom(int row);
    // The scroll bar no longer matches the rows; the top row is kept in range.
    void ScrollBarChanged();
    // Brings the scroll bar up to date; unless exact, a bar whose thumb would
    // look the same keeps its former range, and a change soon after the last
    // one waits.
    void SyncScrollBar(bool exact);
    QRect ScrollBarThumb(int maximum) const;
    void ScrollIntoView(int row);
    bool SetCurrent(int col, int row, bool scrollIntoView);
    void RequestRepaint(const QRegion& region);
    void FlushPendingRepaint();
    // Hands what waits (a move of the rows, the scroll bar, a region) to Qt.
    void HandOver();

    std::vector<int> m_colWidths;
    int m_rowCount = 2;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    TGridOptions m_options = 0;
    TColor m_color;
    TColor m_fixedColor;
    bool m_ctl3D = true;
    bool m_verticalScrollBar = true;
    int m_topRow = 1;
    int m_col = 0;
    int m_row = 1;
    int m_sizingCol = -1;
    int m_sizingOffset = 0;
    bool m_leftPressed = false;
    bool m_leftDragged = false;
    QPoint m_leftPressPos;
    bool m_updatingScrollBar = false;
    bool m_scrollBarStale = false;
    // When rows last changed the scroll bar, and the wait for its next change.
    QElapsedTimer m_lastScrollBarChange;
    QTimer m_scrollBarTimer;
    // When the grid was last painted, and what waits for the next frame.
    QElapsedTimer m_lastPaint;
    // The last paint was one that had to wait: changes are coming steadily.
    bool m_streaming = false;
    bool m_paintRequested = false;
    QTimer m_repaintTimer;
    QRegion m_pendingRepaint;
    // How far, in pixels, the rows in sight move down at the next frame.
    int m_pendingShift = 0;
};
