#pragma once

#include "DrawGrid.h"
#include "GridCellPainter.h"
#include "HoldStill.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

// What changed a grid's list: an alert, or the window itself (entries
// expiring, Clear Window). While the grid holds still, both wait, and the
// pause label counts only what alerts brought.
enum class TListChange { Alert, Window };

// Colours of one cell, chosen before it is drawn.
struct TCellColors {
    TColor Background = ColorBlack;
    TColor Text = ColorWhite;
};

// The conventions every alert grid shares: black data background, white
// BaseColor text, one header row and one empty row until data arrives,
// columns measured from width samples, the cell-drawing skeleton, the
// click that hands a row's symbol over through OnSymbolChosen, and the keyboard:
// there is no current row until the trader moves to one; the arrow, page,
// Home and End keys move it, and it is framed on screen and stays with its
// entry as the list moves. Enter or the space bar hands its symbol over as a
// click does, only while it is in sight; Ctrl+C copies it (Ctrl+Shift+C
// with the header names). Screen readers announce the grid as a table named
// after its window's title, whose value is the current row as Ctrl+C copies it.
class TAlertGrid : public TDrawGrid {
public:
    static constexpr TGridOptions DefaultOptions = goColSizing | goThumbTracking;
    // Extra width of a measured column beyond its sample text.
    static constexpr int ColumnPadding3D = 16;
    static constexpr int ColumnPaddingFlat = 12;

    // With an owner the grid becomes its child and sizes its rows and its
    // columns from widthSamples (an empty sample leaves that column's width).
    TAlertGrid(
        QWidget* owner, int colCount, const QStringList& widthSamples, TGridOptions options = DefaultOptions);

    TColor BaseColor() const { return m_baseColor; }
    void SetBaseColor(TColor color);

    // Column width <- width of the sample in the grid font, its bold or italic
    // style included, + 16 (3-D) or + 12. Cells are drawn in the normal style,
    // so a bold font leaves room to spare.
    void SizeColumn(int index, const QString& sample);
    // Row height from "Xy()" + 4 and columns from the width samples, both in
    // the grid font; repaint.
    // Grids that call HookFontChanges() run it whenever their font changes.
    virtual void FontChanged();

    const QStringList& WidthSamples() const { return m_widthSamples; }

    // Where a symbol the trader chose by click, Enter or the space bar goes:
    // the window connects it to the symbol hand-over it was given. It shows
    // its own failures; anything it throws is written to the debug window.
    // Unset, a chosen symbol goes nowhere.
    std::function<void(const std::string& symbol)> OnSymbolChosen;

    // The symbol a window of the same link colour handed over: every cell in
    // sight that shows an entry of it is framed in the colour, row by row, as
    // the current row is framed. None removes the frames.
    void SetLinkedSymbol(const std::optional<std::string>& symbol, const QColor& colour);
    const std::optional<std::string>& LinkedSymbol() const { return m_linkedSymbol; }

    // What Ctrl+C puts on the clipboard: the current row's cells as drawn,
    // separated by tabs, after a line of header names when withHeader; empty
    // when the current row shows no entry.
    virtual QString CopyText(bool withHeader);

    // The session is not working: the rows are shaded and hatched so that
    // they cannot pass for live ones.
    void SetStale(bool stale);
    bool Stale() const { return m_stale; }
    // Marks the place between the entries shown now and the ones still to
    // come with a line reading `text`. The line stays with the same entries
    // as new ones push them down; it goes when they leave the list, when the
    // list is replaced, or with ClearGap. It is no entry: it is never handed
    // over or copied. A grid without entries takes no mark.
    void MarkGap(const QString& text);
    void ClearGap();
    // The number of entries above the line; nothing without one.
    std::optional<int> GapIndex() const;
    const QString& GapText() const { return m_gapText; }

    // Holding still under the pointer; off until the window turns it on. While
    // it holds, the grid keeps the entries it shows and counts the new ones.
    THoldStill& HoldStill() { return m_hold; }
    // Alerts waiting while the grid holds still.
    int HeldBackCount() const { return m_heldBack; }
    // "Paused – N new" while alerts wait; empty otherwise.
    QString PauseText() const;
    // Where the pause label goes, bottom right in the viewport; empty without one.
    QRect PauseLabelRect() const;
    // Where the gap line is drawn in the viewport; empty without one in sight.
    QRect GapLineRect() const;

protected:
    // Re-measure rows and columns whenever the grid's font changes (the alert
    // font of the window reaches the grid as such a change).
    void HookFontChanges() { m_hooksFontChanges = true; }
    bool HooksFontChanges() const { return m_hooksFontChanges; }

    // After `pushed` new entries came in front of the list, which now holds
    // `count`: one row per entry under the header, at least one (empty) row;
    // the rows move down on screen and only the new ones are painted.
    void EntriesPushed(int count, int pushed);
    // After a new list of `count` entries replaced one of `oldCount`: the rows
    // are as above; only rows whose entry does not look as before
    // (shownAsBefore(index) false) are painted, and the current row goes
    // where its symbol went (`currentSymbol`, taken before the change), or
    // there is none.
    void EntriesReplaced(int count, int oldCount, const std::function<bool(int index)>& shownAsBefore,
        const std::optional<std::string>& currentSymbol);
    // How many of the newest entries look unlike the others: pushed down,
    // their rows are painted anew.
    virtual int NewestEntriesMarked() const { return 0; }
    // The symbol of the entry in the current row; none without one.
    std::optional<std::string> CurrentSymbol() const;
    // The current row framed across its cells, in a colour that shows on
    // every background and keeps clear of the text.
    void DrawCurrentMark(QPainter& painter) override;
    // Where the current mark goes: the current row's cells.
    virtual QRect CurrentMarkRect() const;

    // The font used for drawing cells: the grid font with a normal style.
    QFont CellFont() const;

    // The text of a data cell as DrawDataCell draws it, unabridged: drawn into
    // a cell wide enough for any value. Several texts in one cell are joined by
    // a blank; a cell that draws none (a picture, no entry) reads as empty.
    QString CellText(int col, int row);

    // For SetEntries: whether a new list must wait because the grid holds
    // still; `alerts` is how many alerts it adds to the last one (the entries
    // pushed, or 1 for another change an alert made, 0 for the window's own),
    // and the caller keeps it for CatchUp.
    bool HoldBack(int alerts);
    // Shows the list kept while holding still; the default has none.
    virtual void CatchUp() { }
    // New entries came in front of the list, which now has `count`: the gap
    // line moves down with its entries.
    void GapPushed(int pushed, int count);
    // The gap line for `index` entries above it: the default draws it across
    // the rows, on top of the row of entry `index`.
    virtual QRect GapLineAt(int index) const;
    void DrawOverlay(QPainter& painter) override;
    bool viewportEvent(QEvent* event) override;

    // Number of entries the grid shows.
    virtual int EntryCount() const = 0;
    // The symbol that a click on entry `index` hands over.
    virtual std::string EntrySymbol(int index) const = 0;
    // Which entry a cell shows; the default maps data row r to entry r - 1
    // whatever the column, -1 (right of the last column) included.
    virtual bool CellEntry(int col, int row, int& index) const;
    // Whether a release at `released` ends a click pressed at `pressed`: the
    // default asks for the same row, any column.
    virtual bool SameClickTarget(TGridCoord pressed, TGridCoord released) const;
    // Cells drawn in the header style: the fixed row by default.
    virtual bool IsHeaderCell(int col, int row, TGridDrawState state) const;
    virtual QString HeaderText(int col) const = 0;
    // Value-driven colours: called with the family defaults already set;
    // index is -1 for header cells and empty cells.
    virtual void CellColors(int col, int row, int index, bool header, TCellColors& colors) const;
    // Content of a cell that shows entry `index`; background already filled.
    virtual void DrawDataCell(TGridCellPainter& cell, int col, int row, int index, TGridDrawState state) = 0;

    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    // A left click hands over the symbol of the entry that was under the
    // pointer when the button went down, provided the button comes up over the
    // same target without a column resize or drag in between; rows may have
    // moved meanwhile. An error there is never raised here.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Enter or the space bar: what a click on the current row does. The
    // default hands over the current row's symbol.
    virtual void ActivateCurrentRow();
    void keyPressEvent(QKeyEvent* event) override;
    void CurrentCellChanged() override;
    // Follows the window's title into the accessible name.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The one way a click or a key hands a symbol over; an empty symbol or
    // "-" is never handed over.
    void HandOverSymbol(const std::string& symbol);
    void MeasureSizes();
    void SetUpHoldStill();
    // The cell under a viewport point; -1 on an axis outside the viewport.
    TGridCoord PointerCell(int x, int y) const;

    void DrawLinkedMarks(QPainter& painter);

    TColor m_baseColor = ColorWhite;
    std::optional<std::string> m_linkedSymbol;
    QColor m_linkedColour;
    QStringList m_widthSamples;
    bool m_hooksFontChanges = false;
    TGridCoord m_pressedCell;
    std::optional<std::string> m_pressedSymbol;
    QStringList* m_recordedTexts = nullptr;
    TTextWidths m_textWidths;
    bool m_stale = false;
    // Entries above the gap line, counted in the list shown; below 0 while
    // the entries that come after the mark are still held back.
    std::optional<int> m_gapIndex;
    QString m_gapText;
    THoldStill m_hold;
    QTimer m_holdTimer;
    int m_heldBack = 0;
};
