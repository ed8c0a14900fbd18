/*
 * Drives grid widgets through a real Qt event loop and checks when they paint, what they paint and
 * how they answer scrolling, mouse and keys. A recording subclass logs its cell draws; the fixture
 * shows it, lets it settle and clears the log before a test makes its change and waits for the
 * repaint. The alert grid tests measure column widths and row heights against font metrics. The
 * last test feeds six kinds of grid a stream of synthetic alerts and compares the pixels on screen
 * with a complete repaint after each one.
 */
#include "DrawGrid.h"
#include "AlertGrid.h"
#include "BollingerGrid.h"
#include "EventLoop.h"
#include "GridRender.h"
#include "HalvikGridFull.h"
#include "ParsedAlert.h"
#include "PointsTopListGrid.h"
#include "QuickStrikeGrid.h"
#include "SymbolOnlyGrid.h"
#include "ZandorGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A grid that records what it draws: every cell, and the value shown by cell
// (0, 1) each time it is painted.
class RecordingGrid : public TDrawGrid {
public:
    // The pixel positions in the fixture tests rest on the row height of 20: the header covers y 0
    // to 19, and the first data row in sight starts at y 20.
    RecordingGrid()
    {
        SetColCount(3);
        SetDefaultRowHeight(20);
        SetColor(ColorBlack);
    }

    int Value = 0;
    std::vector<int> PaintedValues;
    // Being a set, it tells which rows were drawn, not how often; a row painted twice still counts
    // once.
    std::set<int> PaintedRows;
    int DrawCalls = 0;
    std::vector<std::pair<int, int>> Released;
    std::vector<std::pair<int, TGridDrawState>> States;

protected:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override
    {
        // The base class draws first, so the log is added to the normal drawing and does not
        // replace it.
        TDrawGrid::DrawCell(painter, col, row, rect, state);
        ++DrawCalls;
        PaintedRows.insert(row);
        // Row 0 is the header, so row 1 is the first data row. A value is logged only while that
        // row is in sight, and the number of entries then tells the number of paints of that cell.
        if (col == 0 && row == 1)
            PaintedValues.push_back(Value);
        // Looking at a single column gives one entry per row and paint instead of one per cell.
        if (col == 1)
            States.emplace_back(row, state);
    }
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) override
    {
        if (button == Qt::LeftButton) {
            const TGridCoord cell = MouseCoord(x, y);
            Released.emplace_back(cell.X, cell.Y);
        }
    }
};

class DrawGridFixture : public ::testing::Test {
protected:
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    void ShowGrid(QSize size = QSize(300, 130))
    {
        grid.resize(size);
        grid.show();
        ASSERT_TRUE(RunEventLoopUntil([&] { return grid.DrawCalls > 0; }));
        // Gives paints that follow the first one time to run, so that they are not counted after a
        // later Reset.
        RunEventLoopFor(20);
    }
    // Clears the drawing log only; Released and Value keep their contents.
    void Reset()
    {
        grid.DrawCalls = 0;
        grid.PaintedValues.clear();
        grid.PaintedRows.clear();
        grid.States.clear();
    }
    RecordingGrid grid;
};

TEST_F(DrawGridFixture, BurstOfChangesPaintsOnceWithTheNewestData)
{
    grid.SetRowCount(10);
    ShowGrid();
    Reset();
    // The event loop does not run inside this loop, so all 50 changes are pending together when
    // control returns to it.
    for (int i = 1; i <= 50; ++i) {
        grid.Value = i;
        grid.SetRowCount(10 + i);
        grid.Invalidate();
    }
    ASSERT_TRUE(RunEventLoopUntil([&] { return !grid.PaintedValues.empty(); }));
    // The wait above ends at the first paint. This extra time lets a surplus second paint happen,
    // which would add another entry and fail the comparison.
    RunEventLoopFor(50);
    EXPECT_EQ(grid.PaintedValues, std::vector<int>({ 50 }));
}

TEST_F(DrawGridFixture, ASteadyStreamOfChangesRepaintsEveryOtherFrameAndTheFirstAtOnce)
{
    grid.SetRowCount(10);
    ShowGrid();
    Reset();
    // After a quiet spell the change is painted in the very next turn.
    grid.Value = 1;
    grid.Invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.PaintedValues, std::vector<int>({ 1 }));

    // A change every millisecond: paints are two frames apart, yet keep coming.
    QElapsedTimer clock;
    // PaintedValues still holds the entry from the quiet change, so waiting for three entries
    // means two more paints during the stream.
    clock.start();
    QTimer source;
    QObject::connect(&source, &QTimer::timeout, [&] {
        ++grid.Value;
        grid.Invalidate();
    });
    source.start(1);
    // A loaded machine may paint late, but paints must keep coming.
    EXPECT_TRUE(RunEventLoopUntil([&] { return grid.PaintedValues.size() >= 3; }, 10000));
    source.stop();
    const qint64 elapsed = clock.elapsed();
    const auto paints = static_cast<qint64>(grid.PaintedValues.size());
    // The allowance of 2 covers the paint made before the clock started and one at the very start
    // of the stream; after that, one paint per full interval is allowed. If three intervals have
    // passed, at most 5 entries may exist. Measuring the elapsed time keeps the bound right on a
    // slow machine.
    EXPECT_LE(paints, 2 + elapsed / TDrawGrid::StreamPaintIntervalMs) << ::testing::PrintToString(grid.PaintedValues) << " in " << elapsed;

    // The last change is never left unpainted.
    ASSERT_TRUE(RunEventLoopUntil([&] { return grid.PaintedValues.back() == grid.Value; }));

    // Once the stream has stopped, the next change is painted at once again.
    RunEventLoopFor(2 * TDrawGrid::StreamPaintIntervalMs);
    grid.PaintedValues.clear();
    ++grid.Value;
    grid.Invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.PaintedValues, std::vector<int>({ grid.Value }));
}

TEST_F(DrawGridFixture, PaintsOnlyTheHeaderAndTheRowsInSight)
{
    grid.SetRowCount(1000);
    ShowGrid(); // 130 px: header + 5 full rows + part of a sixth
    Reset();
    grid.SetTopRow(500);
    ASSERT_TRUE(RunEventLoopUntil([&] { return grid.DrawCalls > 0; }));
    // The header takes 20 of the 130 pixels. The other 110 hold rows 500 to 504 in full and 10
    // pixels of row 505, which must be drawn too.
    EXPECT_EQ(grid.PaintedRows, (std::set<int> { 0, 500, 501, 502, 503, 504, 505 }));
}

TEST_F(DrawGridFixture, MapsCellsAndPointsWithTheHeaderFixed)
{
    grid.SetRowCount(100);
    grid.SetColWidths(0, 50);
    grid.SetColWidths(1, 70);
    grid.SetColWidths(2, 30);
    ShowGrid();
    grid.SetTopRow(10);

    // Columns start at x 0, 50 and 120. With row 10 on top, row 12 starts at 20 + (12 - 10) * 20 =
    // 60.
    EXPECT_EQ(grid.CellRect(0, 0), QRect(0, 0, 50, 20));
    EXPECT_EQ(grid.CellRect(1, 10), QRect(50, 20, 70, 20));
    EXPECT_EQ(grid.CellRect(2, 12), QRect(120, 60, 30, 20));
    EXPECT_TRUE(grid.CellRect(0, 9).isEmpty()); // scrolled away
    EXPECT_TRUE(grid.CellRect(0, 100).isEmpty());

    struct PointCase {
        QPoint point;
        int col;
        int row;
    };
    // Column and row are resolved independently: x 150 is just past the last column, which ends at
    // 149, yet y 45 still gives row 10 + (45 - 20) / 20 = 11. In the same way y -1 yields row -1
    // while the column stays valid.
    for (const PointCase& c : { PointCase { { 0, 0 }, 0, 0 }, PointCase { { 49, 19 }, 0, 0 },
             PointCase { { 50, 20 }, 1, 10 }, PointCase { { 149, 45 }, 2, 11 },
             PointCase { { 150, 45 }, -1, 11 }, PointCase { { 10, -1 }, 0, -1 } }) {
        int col = 0;
        int row = 0;
        grid.MouseToCell(c.point.x(), c.point.y(), col, row);
        EXPECT_EQ(col, c.col) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(row, c.row) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(DrawGridFixture, RowsBeyondTheLastMapToNoRow)
{
    grid.SetRowCount(3);
    ShowGrid();
    // Three rows of 20 pixels, header included, end at y 59: y 45 falls in row 2, y 65 below all
    // rows.
    EXPECT_EQ(grid.MouseCoord(10, 45).Y, 2);
    EXPECT_EQ(grid.MouseCoord(10, 65).Y, -1);
}

TEST_F(DrawGridFixture, ScrollsByWholeRowsAndNeverHorizontally)
{
    grid.SetRowCount(51);
    grid.SetColWidths(0, 2000);
    ShowGrid();
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
    QScrollBar* bar = grid.verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // 50 data rows, 5 in sight: the top row runs from 1 to 46.
    EXPECT_EQ(bar->maximum(), 45);
    // The bar counts from 0 and the data rows from 1, so the top row is the bar value plus 1. A
    // top row of 1000 is held at the last one that still fills the view: 50 - 5 + 1 = 46.
    bar->setValue(7);
    EXPECT_EQ(grid.TopRow(), 8);
    grid.SetTopRow(1000);
    EXPECT_EQ(grid.TopRow(), 46);
    EXPECT_EQ(bar->value(), 45);

    grid.SetVerticalScrollBar(false);
    RunEventLoopFor(10);
    EXPECT_FALSE(bar->isVisible());
}

// Rows streaming in change the bar at most every ScrollBarIntervalMs, and
// the bar catches up with the last of them.
TEST_F(DrawGridFixture, StreamingRowsChangeTheScrollBarAtMostEveryInterval)
{
    // 31 rows in sight: the thumb changes with every step.
    grid.SetRowCount(10);
    // The header leaves 630 of the 650 pixels, which is 31 full rows.
    ShowGrid(QSize(300, 650));
    QScrollBar* bar = grid.verticalScrollBar();
    int changes = 0;
    QObject::connect(bar, &QAbstractSlider::rangeChanged, [&] { ++changes; });
    QElapsedTimer streaming;
    streaming.start();
    for (int i = 1; i <= 30; ++i) {
        grid.SetRowCount(10 + 3 * i);
        RunEventLoopFor(20);
    }
    const qint64 elapsed = streaming.elapsed();
    EXPECT_GE(changes, 1);
    // The extra 1 admits a change right at the start, before a full interval has passed.
    EXPECT_LE(changes, elapsed / TDrawGrid::ScrollBarIntervalMs + 1) << "in " << elapsed << " ms";
    // The loop ended at 100 rows, so dropping to 45 forces one more range change. RepaintPending
    // must stay true until the bar has caught up, or the check below would read an old range. The
    // 45 rows include the header, hence 44 data rows.
    grid.SetRowCount(45);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !grid.RepaintPending(); }));
    EXPECT_EQ(bar->maximum(), 44 - 31);
}

TEST_F(DrawGridFixture, ThumbTrackingFollowsTheOption)
{
    // Without tracking, a Qt slider reports its new value only when the thumb is released; with
    // it, on each movement.
    EXPECT_FALSE(grid.verticalScrollBar()->hasTracking());
    grid.SetOptions(goThumbTracking);
    EXPECT_TRUE(grid.verticalScrollBar()->hasTracking());
}

TEST_F(DrawGridFixture, HeaderDragResizesColumnsOnlyWithColSizing)
{
    grid.SetRowCount(5);
    grid.SetColWidths(0, 50);
    ShowGrid();
    QWidget* viewport = grid.viewport();
    // The events go to the viewport, since a Qt scroll area receives its mouse input there and not
    // on its frame.
    auto drag = [&](QPoint from, QPoint to) {
        SendMouseEvent(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendMouseEvent(viewport, QEvent::MouseMove, to, Qt::LeftButton);
        SendMouseEvent(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    };
    drag({ 49, 10 }, { 89, 10 });
    EXPECT_EQ(grid.ColWidths(0), 50);

    grid.SetOptions(goColSizing);
    // Column 0 covers x 0 to 49, so the press lands on its last pixel, at its right edge. Moving
    // 40 pixels to the right widens it from 50 to 90, and the edge is then at x 89, where the next
    // drag starts.
    drag({ 49, 10 }, { 89, 10 });
    EXPECT_EQ(grid.ColWidths(0), 90);
    // Not from a data row.
    drag({ 89, 30 }, { 120, 30 });
    EXPECT_EQ(grid.ColWidths(0), 90);
}

TEST_F(DrawGridFixture, MouseUpHookRunsAfterTheGridsOwnHandling)
{
    grid.SetRowCount(5);
    ShowGrid();
    ClickAt(grid.viewport(), { 70, 45 });
    ClickAt(grid.viewport(), { 70, 45 }, Qt::RightButton);
    // The right click reaches the grid as well, but the hook logs left releases only, so one entry
    // remains. The y of 45 lies in row 2, which covers pixels 40 to 59.
    ASSERT_EQ(grid.Released.size(), 1u);
    EXPECT_EQ(grid.Released[0], std::make_pair(1, 2));
    EXPECT_EQ(grid.Row(), 2);
}

TEST_F(DrawGridFixture, RowSelectionAsksTheHookAndMarksTheWholeRow)
{
    grid.SetRowCount(20);
    grid.SetOptions(goRowSelect);
    std::vector<int> asked;
    grid.OnSelectCell = [&](int, int row, bool& canSelect) {
        asked.push_back(row);
        canSelect = row != 4;
    };
    ShowGrid();
    ClickAt(grid.viewport(), { 10, 45 }); // row 2
    EXPECT_EQ(grid.Row(), 2);
    ClickAt(grid.viewport(), { 10, 85 }); // row 4: refused
    EXPECT_EQ(grid.Row(), 2);
    ClickAt(grid.viewport(), { 10, 5 }); // header: never selected
    EXPECT_EQ(grid.Row(), 2);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&grid, &down);
    EXPECT_EQ(grid.Row(), 3);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&grid, &end);
    EXPECT_EQ(grid.Row(), 19);
    EXPECT_GE(grid.TopRow() + grid.VisibleRowCount() - 1, 19); // scrolled into sight
    // The refused row 4 was asked about, but the header click was not, so the header is ruled out
    // before the hook is called. Down asks about row 3, the one after the row still selected, and
    // End asks about row 19 directly, without the rows between.
    EXPECT_EQ(asked, std::vector<int>({ 2, 4, 3, 19 }));

    Reset();
    grid.Invalidate();
    ASSERT_TRUE(RunEventLoopUntil([&] { return grid.DrawCalls > 0; }));
    for (const auto& [row, state] : grid.States) {
        EXPECT_EQ(state.Selected, row == 19) << row;
        EXPECT_EQ(state.Fixed, row == 0) << row;
    }

    grid.ClearSelection();
    EXPECT_EQ(grid.Row(), -1);
}

TEST_F(DrawGridFixture, AreaBeyondTheCellsShowsTheBackground)
{
    grid.SetRowCount(2);
    // The colour holds red in its lowest byte, so 0x0000FF must come out as QColor(255, 0, 0), not
    // as blue.
    grid.SetColor(0x0000FF);
    const QImage image = RenderGrid(grid, QSize(300, 130));
    // No column was resized, so three times the first width is where the cells end. Two rows end
    // at y 40, and the second area starts there.
    const int right = grid.ColWidths(0) * 3;
    EXPECT_TRUE(AreaIsUniform(image, QRect(right, 0, 300 - right, 130), QColor(255, 0, 0)));
    EXPECT_TRUE(AreaIsUniform(image, QRect(0, 40, right, 90), QColor(255, 0, 0)));
}

// The smallest alert grid: two columns, one hooked to font changes on request.
class SampleAlertGrid : public TAlertGrid {
public:
    SampleAlertGrid(QWidget* owner, bool hookFonts)
        : TAlertGrid(owner, 2, { QStringLiteral("WWWW"), QString() })
    {
        if (hookFonts)
            HookFontChanges();
    }

protected:
    // With no entries the grid still reports two rows, as the font test below checks; its sizes
    // come from the header, the samples and the font alone.
    int EntryCount() const override { return 0; }
    std::string EntrySymbol(int) const override { return {}; }
    QString HeaderText(int) const override { return QStringLiteral("H"); }
    void DrawDataCell(TGridCellPainter&, int, int, int, TGridDrawState) override { }
};

TEST(AlertGridTest, OnlyHookedGridsRemeasureOnFontChange)
{
    QWidget owner;
    owner.setFont(FixedPitchTestFont(10));
    SampleAlertGrid hooked(&owner, true);
    SampleAlertGrid plain(&owner, false);
    const int width10 = QFontMetrics(FixedPitchTestFont(10)).horizontalAdvance(QStringLiteral("WWWW")) + 16;
    EXPECT_EQ(hooked.ColWidths(0), width10);
    EXPECT_EQ(hooked.ColWidths(1), 64); // no sample: the default width stays
    EXPECT_EQ(plain.ColWidths(0), width10);
    EXPECT_EQ(hooked.RowCount(), 2);

    // Qt passes a parent's font on to its children, so both grids receive the new one. Only the
    // hooked grid may recompute its sizes; the other keeps those from its construction.
    owner.setFont(FixedPitchTestFont(30));
    const QFontMetrics metrics30(FixedPitchTestFont(30));
    EXPECT_EQ(hooked.ColWidths(0), metrics30.horizontalAdvance(QStringLiteral("WWWW")) + 16);
    EXPECT_EQ(hooked.DefaultRowHeight(), metrics30.height() + 4);
    EXPECT_EQ(hooked.ColWidths(1), 64);
    EXPECT_EQ(plain.ColWidths(0), width10);
    EXPECT_EQ(plain.DefaultRowHeight(), QFontMetrics(FixedPitchTestFont(10)).height() + 4);
}

TEST(AlertGridTest, FlatLookPadsColumnsLess)
{
    SampleAlertGrid grid(nullptr, false);
    grid.setFont(FixedPitchTestFont(10));
    grid.SetCtl3D(false);
    // Called after the font and the look are set, because the width is computed from both at the
    // time of the call. The flat look adds 12 pixels to the text where the default adds 16.
    grid.SizeColumn(1, QStringLiteral("WWWW"));
    EXPECT_EQ(grid.ColWidths(1),
        QFontMetrics(FixedPitchTestFont(10)).horizontalAdvance(QStringLiteral("WWWW")) + 12);
}

// Rows and columns are measured in the grid font as it is, bold or italic
// included, both at construction and on a font change.
TEST(AlertGridTest, MeasuresInTheGridFontWithItsStyle)
{
    const auto styled = [](bool bold, bool italic) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setBold(bold);
        font.setItalic(italic);
        return font;
    };
    const QString sample = QStringLiteral("WWWW");
    // If bold text were as wide as regular text with this font, the width checks below would pass
    // even for a grid that ignores the style, so the test stops here instead.
    ASSERT_NE(QFontMetrics(styled(true, false)).horizontalAdvance(sample),
        QFontMetrics(styled(false, false)).horizontalAdvance(sample));
    const struct {
        bool bold;
        bool italic;
    } cases[] = { { true, false }, { false, true }, { true, true }, { false, false } };
    for (const auto& c : cases) {
        const QFont font = styled(c.bold, c.italic);
        const QFontMetrics metrics(font);
        QWidget owner;
        owner.setFont(font);
        SampleAlertGrid constructed(&owner, false);
        EXPECT_EQ(constructed.ColWidths(0), metrics.horizontalAdvance(sample) + 16) << c.bold << c.italic;
        EXPECT_EQ(constructed.DefaultRowHeight(), metrics.height() + 4) << c.bold << c.italic;

        QWidget plainOwner;
        plainOwner.setFont(styled(false, false));
        // Built under the plain font and then switched, so its sizes must come from the font
        // change. In the last case the font is the same before and after, and the sizes from
        // construction must still hold.
        SampleAlertGrid hooked(&plainOwner, true);
        plainOwner.setFont(font);
        EXPECT_EQ(hooked.ColWidths(0), metrics.horizontalAdvance(sample) + 16) << c.bold << c.italic;
        hooked.SizeColumn(1, sample);
        EXPECT_EQ(hooked.ColWidths(1), metrics.horizontalAdvance(sample) + 16) << c.bold << c.italic;
    }
}

// A grid fed alerts one at a time, as its window feeds it.
struct AlertStream {
    TAlertGrid* Grid = nullptr;
    // Takes the alert's number, from which its fields are derived, so a given sequence of numbers
    // always feeds the same data. The callable uses the raw Grid pointer and must not be called
    // once the owner widget has deleted the grid.
    std::function<void(int n)> Alert;
};

// Makes a decimal text that jumps about from one n to the next instead of rising steadily. For n =
// 3, modulo 50 and offset 5 it is (21 + 5) % 50 = 26 and 3 % 10 = 3, giving "26.3".
std::string Number(int n, int modulo, int offset = 0)
{
    return std::to_string((n * 7 + offset) % modulo) + "." + std::to_string(n % 10);
}

AlertStream QuickStrikeStream(QWidget& owner)
{
    auto* grid = new TQuickStrikeGrid(&owner);
    // The entries must outlive this function and carry over from alert to alert. The lambda shares
    // their ownership, which also keeps it copyable, as std::function requires.
    auto entries = std::make_shared<TQuickStrikeEntries>();
    return { grid, [grid, entries](int n) {
                const TParsedAlert alert({ { "symbol", "Q" + std::to_string(n) },
                    { "last", Number(n, 50, 5) }, { "prev_close", "20" }, { "time", "09:30" } });
                QuickStrikeUpdate(*entries, *grid, alert.Table);
            } };
}

AlertStream ZandorStream(QWidget& owner)
{
    auto* grid = new TZandorGrid(&owner);
    auto entries = std::make_shared<TZandorEntries>();
    return { grid, [grid, entries](int n) {
                const TParsedAlert alert({ { "symbol", "Z" + std::to_string(n) }, { "time", "10:00" },
                    { "change", Number(n, 9, 1) }, { "count", std::to_string(n) }, { "volume", "12000" },
                    { "rank", "0." + std::to_string(n % 10) } });
                ZandorSimpleListUpdate(*entries, *grid, alert.Table);
            } };
}

// A whole new list each time: one price changes, now and then two rows swap.
AlertStream PointsListStream(QWidget& owner)
{
    auto* grid = new TPointsTopListGrid(&owner);
    auto entries = std::make_shared<TPointsTopListEntries>();
    return { grid, [grid, entries](int n) {
                TAlertFields fields;
                for (int i = 0; i < 12; ++i) {
                    // In every fifth list 5 - i exchanges positions 2 and 3, so they show P3 and
                    // P2; the next list puts them back. Prices belong to positions, not symbols:
                    // for n = 5, position 5 gets "35.5" and the others "10".
                    const int shown = n % 5 == 0 && (i == 2 || i == 3) ? 5 - i : i;
                    const std::string suffix = std::to_string(i);
                    fields.push_back({ "symbol" + suffix, "P" + std::to_string(shown) });
                    fields.push_back({ "last" + suffix, i == n % 12 ? Number(n, 40) : "10" });
                    fields.push_back({ "change" + suffix, "-0.5" });
                }
                PointsListUpdate(*entries, *grid, TParsedAlert(fields).Table);
            } };
}

AlertStream SymbolOnlyStream(QWidget& owner)
{
    auto* grid = new TSymbolOnlyGrid(&owner);
    auto entries = std::make_shared<TQuickStrikeEntries>();
    return { grid, [grid, entries](int n) {
                const TParsedAlert alert({ { "symbol", "S" + std::to_string(n) } });
                SymbolOnlyUpdate(*entries, *grid, alert.Table);
            } };
}

AlertStream BollingerStream(QWidget& owner)
{
    auto* grid = new TBollingerGrid(&owner);
    auto entries = std::make_shared<TBollingerEntries>();
    auto symbols = std::make_shared<TSortedStringSet>();
    return { grid,
        [grid, entries, symbols](int n) {
            // Symbols repeat after 15 alerts, so B0 comes back at n = 15 with other numbers: its
            // "last" is "0.0" first and "15.5" then.
            const TParsedAlert alert({ { "symbol", "B" + std::to_string(n % 15) }, { "action", "add" },
                { "last", Number(n, 30) }, { "prev_close", "12" }, { "dist_from_bb", Number(n, 11, 3) } });
            BollingerUpdate(*entries, *symbols, *grid, alert.Table, 0);
        } };
}

// The full top list: values change in place, rows swap (a list held back
// and merged), a separator row, and now and then a symbol the screen lacks
// turns the header and the separator pink.
AlertStream HalvikStream(QWidget& owner)
{
    auto* grid = new THalvikTopListFullGrid(&owner);
    grid->SetColumns("0 1 2 8 11 12 13");
    // A clock that stands still keeps the passing of real time out of the drawing, so that two
    // paints of the same data can match.
    grid->SetClock([] { return std::int64_t { 0 }; });
    auto entries = std::make_shared<THalvikTopListEntries>();
    return { grid, [grid, entries](int n) {
                TAlertFields fields;
                for (int i = 0; i < 10; ++i) {
                    // For n = 1, 5, 9 and so on, 9 - i exchanges positions 4 and 5. Position 6 is
                    // the separator in each list, and position 2 gets an unseen symbol at n = 4,
                    // 13, 22 and so on.
                    const int shown = n % 4 == 1 && (i == 4 || i == 5) ? 9 - i : i;
                    const std::string suffix = std::to_string(i);
                    const std::string symbol = i == 6 ? "-"
                        : n % 9 == 4 && i == 2    ? "NEW" + std::to_string(n)
                                                  : "H" + std::to_string(shown);
                    fields.push_back({ "symbol" + suffix, symbol });
                    // The changing values are spread over different rows. For n = 2, price_spike,
                    // new_high and volume change in row 2, vol_rate in row 5 and last in row 7, so
                    // one alert touches several separate cells.
                    fields.push_back({ "price_spike" + suffix, i == n % 10 ? Number(n, 12) : "1.5" });
                    fields.push_back({ "vol_rate" + suffix, i == (n + 3) % 10 ? Number(n, 8) : "2" });
                    fields.push_back({ "new_high" + suffix, i == n % 7 ? "0.4" : "0.9" });
                    fields.push_back({ "last" + suffix, i == (n + 5) % 10 ? Number(n, 60) : "31.5" });
                    fields.push_back({ "volume" + suffix, std::to_string(1000 + (i == n % 10 ? n : 0)) });
                }
                HalvikFullUpdate(*entries, *grid, TParsedAlert(fields).Table);
            } };
}

// What the screen shows after alerts painted frame by frame (rows moved on
// screen, only new or changed rows drawn) is what painting the grid whole
// draws. The screen is read from the window's backing store: a grab of the
// grid would paint it whole again.
TEST(AlertGridScreenTest, AlertsPaintedOneByOneShowWhatAWholePaintShows)
{
    const struct {
        const char* name;
        AlertStream (*make)(QWidget& owner);
    } cases[] = {
        { "quick strike", QuickStrikeStream },
        { "zandor", ZandorStream },
        { "points list", PointsListStream },
        { "symbol only", SymbolOnlyStream },
        { "bollinger", BollingerStream },
        { "full top list", HalvikStream },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.setFont(FixedPitchTestFont());
        owner.resize(420, 180);
        const AlertStream stream = c.make(owner);
        TAlertGrid& grid = *stream.Grid;
        grid.setGeometry(owner.rect());
        owner.show();
        // The window must be exposed and its first paint done before alerts start, or the first
        // comparison could read a screen that was not drawn yet.
        ASSERT_TRUE(
            RunEventLoopUntil([&] { return owner.windowHandle()->isExposed() && !grid.RepaintPending(); }));
        for (int n = 0; n < 45; ++n) {
            stream.Alert(n);
            // The key press and the later scroll come after the alert but before its repaint is
            // awaited, so the grid has to cope with both kinds of change at once.
            if (n == 8 || n == 9) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(&grid, &down);
            }
            if (n == 25)
                grid.SetTopRow(3);
            ASSERT_TRUE(RunEventLoopUntil([&] { return !grid.RepaintPending(); }));
            // The screen is read before grid.grab(), which paints the grid whole. Both images are
            // converted to one format so that the comparison depends on the pixels alone.
            const QImage onScreen = QGuiApplication::primaryScreen()
                                        ->grabWindow(owner.winId(), 0, 0, grid.width(), grid.height())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            const QImage whole = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(onScreen.size(), whole.size());
            if (onScreen != whole) {
                // Starts out null; uniting it with each differing pixel grows it into the smallest
                // rectangle around them all.
                QRect differ;
                for (int y = 0; y < whole.height(); ++y)
                    for (int x = 0; x < whole.width(); ++x)
                        if (onScreen.pixel(x, y) != whole.pixel(x, y))
                            differ |= QRect(x, y, 1, 1);
                ADD_FAILURE() << "alert " << n << ": the screen differs within (" << differ.x() << ", "
                              << differ.y() << ") " << differ.width() << " x " << differ.height() << ", e.g. "
                              << std::hex << onScreen.pixel(differ.topLeft()) << " for "
                              << whole.pixel(differ.topLeft());
                // Leaves the alert loop only: later alerts would mostly repeat the same
                // difference, while the remaining kinds of grid are still checked.
                break;
            }
        }
    }
}

} // namespace
