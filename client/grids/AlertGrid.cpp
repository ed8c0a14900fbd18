#include "AlertGrid.h"

#include "DebugLog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPicture>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace {
// What a screen reader sees of an alert grid: a table with the window's
// title as its name and the current row, cells joined by tabs, as its value.
class TAlertGridAccessible : public QAccessibleWidget {
public:
    explicit TAlertGridAccessible(TAlertGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Table)
    { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<TAlertGrid*>(widget())->CopyText(false);
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AlertGridAccessibleFactory(const QString&, QObject* object)
{
    if (auto* grid = dynamic_cast<TAlertGrid*>(object))
        return new TAlertGridAccessible(grid);
    return nullptr;
}
} // namespace

TAlertGrid::TAlertGrid(QWidget* owner, int colCount, const QStringList& widthSamples, TGridOptions options)
    : TDrawGrid(nullptr)
    , m_widthSamples(widthSamples)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AlertGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    SetColor(ColorBlack);
    SetColCount(colCount);
    SetRowCount(FixedRows + 1);
    SetOptions(options);
    // A key hands over only a row the trader chose and saw marked.
    ClearSelection();
    SetUpHoldStill();
    if (owner) {
        setParent(owner);
        MeasureSizes();
        setAccessibleName(owner->windowTitle());
        owner->installEventFilter(this);
    }
}

bool TAlertGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::WindowTitleChange)
        setAccessibleName(static_cast<QWidget*>(watched)->windowTitle());
    return TDrawGrid::eventFilter(watched, event);
}

void TAlertGrid::SetBaseColor(TColor color)
{
    m_baseColor = color;
    Invalidate();
}

QFont TAlertGrid::CellFont() const
{
    QFont cellFont = font();
    cellFont.setBold(false);
    cellFont.setItalic(false);
    cellFont.setUnderline(false);
    cellFont.setStrikeOut(false);
    return cellFont;
}

void TAlertGrid::SizeColumn(int index, const QString& sample)
{
    const int padding = Ctl3D() ? ColumnPadding3D : ColumnPaddingFlat;
    SetColWidths(index, QFontMetrics(font()).horizontalAdvance(sample) + padding);
}

void TAlertGrid::MeasureSizes()
{
    // The height of "Xy()" is the font's ascent plus descent, whatever the letters.
    SetDefaultRowHeight(QFontMetrics(font()).height() + 4);
    const int columns = std::min(ColCount(), static_cast<int>(m_widthSamples.size()));
    for (int col = 0; col < columns; ++col) {
        if (!m_widthSamples.at(col).isEmpty())
            SizeColumn(col, m_widthSamples.at(col));
    }
}

void TAlertGrid::FontChanged()
{
    MeasureSizes();
    Invalidate();
}

void TAlertGrid::changeEvent(QEvent* event)
{
    TDrawGrid::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_hooksFontChanges)
        FontChanged();
}

void TAlertGrid::EntriesPushed(int count, int pushed)
{
    RowsInsertedAtTop(pushed, std::max(count, 1) + FixedRows);
    GapPushed(pushed, count);
    for (int index = pushed; index < pushed + NewestEntriesMarked() && index < count; ++index)
        InvalidateRow(index + FixedRows);
}

void TAlertGrid::EntriesReplaced(int count, int oldCount, const std::function<bool(int index)>& shownAsBefore,
    const std::optional<std::string>& currentSymbol)
{
    ClearGap();
    const int oldTop = TopRow();
    // A shorter list takes the current row's place away, not its entry.
    const int oldCol = Col();
    const int oldRow = Row();
    ChangeRowCount(std::max(count, 1) + FixedRows);
    if (TopRow() == oldTop) {
        for (int row = TopRow(); RowInSight(row); ++row) {
            const int index = row - FixedRows;
            const bool both = index < count && index < oldCount;
            if (both ? !shownAsBefore(index) : (index < count || index < oldCount))
                InvalidateRow(row);
        }
    }
    if (oldRow < FixedRows)
        return;
    int index = -1;
    if (!currentSymbol) {
        // The current row showed no entry; it must not take on one unseen.
        ClearSelection();
        return;
    }
    if (CellEntry(Col(), Row(), index) && EntrySymbol(index) == *currentSymbol)
        return;
    for (index = 0; index < count; ++index) {
        if (EntrySymbol(index) == *currentSymbol) {
            PlaceCurrent(std::max(oldCol, 0), index + FixedRows);
            return;
        }
    }
    ClearSelection();
}

std::optional<std::string> TAlertGrid::CurrentSymbol() const
{
    int index = -1;
    if (Row() < FixedRows || !CellEntry(Col(), Row(), index))
        return std::nullopt;
    return EntrySymbol(index);
}

QRect TAlertGrid::CurrentMarkRect() const
{
    return RowRect(Row());
}

void TAlertGrid::DrawCurrentMark(QPainter& painter)
{
    const QRect mark = CurrentMarkRect();
    if (mark.isEmpty())
        return;
    // The text keeps two pixels from a cell's top and bottom and three from
    // its sides, so a one-pixel frame never covers any of it.
    painter.setPen(palette().color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mark.adjusted(0, 0, -1, -1));
}

void TAlertGrid::SetLinkedSymbol(const std::optional<std::string>& symbol, const QColor& colour)
{
    if (symbol == m_linkedSymbol && colour == m_linkedColour)
        return;
    m_linkedSymbol = symbol;
    m_linkedColour = colour;
    viewport()->update();
}

void TAlertGrid::paintEvent(QPaintEvent* event)
{
    TDrawGrid::paintEvent(event);
    if (!m_linkedSymbol)
        return;
    QPainter painter(viewport());
    DrawLinkedMarks(painter);
}

void TAlertGrid::DrawLinkedMarks(QPainter& painter)
{
    painter.setPen(m_linkedColour);
    painter.setBrush(Qt::NoBrush);
    const int lastRow = std::min(RowCount() - 1, TopRow() + VisibleRowCount());
    for (int row = TopRow(); row <= lastRow; ++row) {
        // Neighbouring cells of the symbol share one frame.
        QRect run;
        const auto drawRun = [&] {
            if (!run.isEmpty())
                painter.drawRect(run.adjusted(0, 0, -1, -1));
            run = QRect();
        };
        for (int col = 0; col < ColCount(); ++col) {
            int index = -1;
            const QRect cell = CellRect(col, row);
            if (!cell.isEmpty() && CellEntry(col, row, index) && index >= 0
                && EntrySymbol(index) == *m_linkedSymbol)
                run = run.united(cell);
            else
                drawRun();
        }
        drawRun();
    }
}

bool TAlertGrid::CellEntry(int, int row, int& index) const
{
    index = row - FixedRows;
    return row >= FixedRows && index < EntryCount();
}

bool TAlertGrid::SameClickTarget(TGridCoord pressed, TGridCoord released) const
{
    return pressed.Y == released.Y;
}

bool TAlertGrid::IsHeaderCell(int, int, TGridDrawState state) const
{
    return state.Fixed;
}

void TAlertGrid::CellColors(int, int, int, bool, TCellColors&) const
{ }

void TAlertGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    const bool header = IsHeaderCell(col, row, state);
    int index = -1;
    const bool showsEntry = !header && CellEntry(col, row, index);
    if (!showsEntry)
        index = -1;

    TCellColors colors;
    colors.Background = header ? FixedColor() : Color();
    colors.Text = header ? ColorBlack : m_baseColor;
    CellColors(col, row, index, header, colors);

    painter.setFont(CellFont());
    painter.fillRect(rect, ToQColor(colors.Background));
    const bool bevel = header && Ctl3D();
    if (bevel) {
        // A raised inner edge: light on the top and left, dark on the bottom and right.
        const QRect edge = rect;
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }

    TGridCellPainter cell(painter, TGridCellPainter::TextAreaOf(rect, bevel), colors.Text);
    cell.RecordTextsInto(m_recordedTexts);
    // Widths are kept only for the grid's own paints, the ones that repeat.
    if (painter.device() == viewport()) {
        m_textWidths.Use(painter.font(), *viewport());
        cell.MeasureWith(&m_textWidths);
    }
    if (header)
        cell.DrawCentered(cell.FitText(HeaderText(col)));
    else if (showsEntry)
        DrawDataCell(cell, col, row, index, state);
}

TGridCoord TAlertGrid::PointerCell(int x, int y) const
{
    TGridCoord cell = MouseCoord(x, y);
    if (x < 0 || x >= viewport()->width())
        cell.Y = -1;
    return cell;
}

void TAlertGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    TDrawGrid::MouseDown(button, modifiers, x, y);
    if (button != Qt::LeftButton)
        return;
    m_pressedSymbol.reset();
    m_pressedCell = PointerCell(x, y);
    int index = -1;
    if (m_pressedCell.Y >= FixedRows && CellEntry(m_pressedCell.X, m_pressedCell.Y, index))
        m_pressedSymbol = EntrySymbol(index);
}

void TAlertGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    TDrawGrid::MouseUp(button, modifiers, x, y);
    if (button != Qt::LeftButton)
        return;
    std::optional<std::string> symbol;
    symbol.swap(m_pressedSymbol);
    if (!symbol || !LeftClickCompleted() || !SameClickTarget(m_pressedCell, PointerCell(x, y)))
        return;
    HandOverSymbol(*symbol);
}

void TAlertGrid::HandOverSymbol(const std::string& symbol)
{
    // A row without a symbol, or a separator's "-", names nothing to trade.
    if (symbol.empty() || symbol == "-")
        return;
    if (!OnSymbolChosen)
        return;
    // The hand-over shows its own failures; nothing may leave a Qt event handler.
    GuardedCall("AlertGrid, TAlertGrid.HandOverSymbol", [&] { OnSymbolChosen(symbol); });
}

void TAlertGrid::ActivateCurrentRow()
{
    int index = -1;
    if (RowInSight(Row()) && CellEntry(Col(), Row(), index))
        HandOverSymbol(EntrySymbol(index));
}

void TAlertGrid::CurrentCellChanged()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, CopyText(false));
    QAccessible::updateAccessibility(&event);
}

void TAlertGrid::keyPressEvent(QKeyEvent* event)
{
    // Any key catches a list that holds still up; a key that acts on the
    // current row first acts on the row the trader sees.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && modifiers == Qt::NoModifier) {
        ActivateCurrentRow();
        m_hold.KeyPressed();
        event->accept();
        return;
    }
    if (key == Qt::Key_C && (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier) {
        const QString text = CopyText((modifiers & Qt::ShiftModifier) != 0);
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        m_hold.KeyPressed();
        event->accept();
        return;
    }
    m_hold.KeyPressed();
    // Without a current row the first move makes the top row in sight current.
    // A grid that hands a symbol over on selection keeps the platform's step.
    const bool move = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
        || key == Qt::Key_PageDown || key == Qt::Key_Left || key == Qt::Key_Right;
    if (move && Row() < FixedRows && (Options() & goRowSelect) == 0 && modifiers == Qt::NoModifier) {
        MoveCurrent(0, TopRow());
        event->accept();
        return;
    }
    // Alert lists are read by rows: Home and End go to the first and last row.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && modifiers == Qt::NoModifier) {
        MoveCurrent(std::max(Col(), 0), key == Qt::Key_Home ? FixedRows : RowCount() - 1);
        event->accept();
        return;
    }
    TDrawGrid::keyPressEvent(event);
}

QString TAlertGrid::CellText(int col, int row)
{
    // Wide enough that no value is abbreviated or cut to "...".
    constexpr int UnabridgedWidth = 1 << 14;
    QStringList texts;
    QPicture scratch;
    QPainter painter(&scratch);
    m_recordedTexts = &texts;
    const auto stopRecording = qScopeGuard([this] { m_recordedTexts = nullptr; });
    DrawCell(painter, col, row, QRect(0, 0, UnabridgedWidth, DefaultRowHeight()), TGridDrawState {});
    return texts.join(QLatin1Char(' '));
}

QString TAlertGrid::CopyText(bool withHeader)
{
    int index = -1;
    if (Row() < FixedRows || !CellEntry(Col(), Row(), index))
        return {};
    QStringList header;
    QStringList cells;
    for (int col = 0; col < ColCount(); ++col) {
        header.append(HeaderText(col));
        cells.append(CellText(col, Row()));
    }
    const QString line = cells.join(QLatin1Char('\t'));
    return withHeader ? header.join(QLatin1Char('\t')) + QLatin1Char('\n') + line : line;
}
