/*
 * Builds the search window and ties its controls to one TJournalModel. Search turns the controls
 * into a filter and gives it to the model; the model answers through OnChanged and OnProgress, and
 * ShowState redraws the count, the Stop button and the progress bar from the model's state alone.
 * Hand-over and copy read rows back from the model, while export goes through the model's query
 * object with the filter last searched. The model's callbacks capture the window, so the model has
 * to be destroyed before the window's own members.
 */
#include "JournalHistoryWindow.h"

#include "DebugLog.h"
#include "JournalModel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The ampersand in the text marks an Alt shortcut that moves the focus to the buddy: "S&ymbol:"
// takes Alt+Y to SymbolEdit.
QLabel* Labelled(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Works in a fixed order: controls, model and view, layouts, connections, and last the first
// search, because ShowState touches the controls, the model and the view.
TJournalHistoryWindow::TJournalHistoryWindow(
    const QString& path, std::function<void(const std::string&)> handOver, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_handOver(std::move(handOver))
{
    setObjectName(QStringLiteral("JournalHistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    // Closing the window deletes it, so it must be created with new, and a pointer kept elsewhere
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    SymbolEdit = new QLineEdit(this);
    SymbolEdit->setObjectName(QStringLiteral("SymbolEdit"));
    SymbolEdit->setAccessibleName(QStringLiteral("Symbol"));
    WindowCombo = new QComboBox(this);
    WindowCombo->setObjectName(QStringLiteral("WindowCombo"));
    WindowCombo->setAccessibleName(QStringLiteral("Window"));
    RangeCombo = new QComboBox(this);
    RangeCombo->setObjectName(QStringLiteral("RangeCombo"));
    RangeCombo->setAccessibleName(QStringLiteral("Time"));
    // The items stand in the order of TRange: CurrentFilter and the handler below compare the
    // current index with those values.
    RangeCombo->addItems({ QStringLiteral("Any time"), QStringLiteral("Today"), QStringLiteral("Last hour"),
        QStringLiteral("From … to …") });
    FromEdit = new QDateTimeEdit(QDateTime::currentDateTime().addSecs(-3600), this);
    FromEdit->setObjectName(QStringLiteral("FromEdit"));
    FromEdit->setAccessibleName(QStringLiteral("From"));
    ToEdit = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    ToEdit->setAccessibleName(QStringLiteral("To"));
    for (QDateTimeEdit* edit : { FromEdit, ToEdit }) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        // The two edits are open only while "From … to …" is chosen; the RangeCombo handler
        // switches them.
        edit->setEnabled(false);
    }
    TextEdit = new QLineEdit(this);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    TextEdit->setAccessibleName(QStringLiteral("Text"));
    SearchButton = new QPushButton(QStringLiteral("&Search"), this);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    StopButton = new QPushButton(QStringLiteral("S&top"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setEnabled(false);
    ExportButton = new QPushButton(QStringLiteral("&Export…"), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    SearchProgress = new QProgressBar(this);
    SearchProgress->setObjectName(QStringLiteral("SearchProgress"));
    SearchProgress->setAccessibleName(QStringLiteral("Search progress"));
    // A scale of thousandths, since the counts are 64-bit and the bar takes an int.
    SearchProgress->setRange(0, 1000);
    SearchProgress->setVisible(false);

    m_model = new TJournalModel(path, this);
    m_model->OnChanged = [this] { ShowState(); };
    // Scales done to the bar: 3 of 8 gives 375. A total of zero or less leaves the bar at 0 and
    // avoids the division. The bar becomes visible here, on the first report, and ShowState hides
    // it again.
    m_model->OnProgress = [this](std::int64_t done, std::int64_t total) {
        SearchProgress->setVisible(true);
        SearchProgress->setValue(
            total > 0 ? static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total)) : 0);
    };
    ResultsView = new QTableView(this);
    ResultsView->setObjectName(QStringLiteral("ResultsView"));
    ResultsView->setAccessibleName(QStringLiteral("Recorded alerts"));
    ResultsView->setModel(m_model);
    ResultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ResultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsView->setWordWrap(false);
    ResultsView->verticalHeader()->hide();
    // Row height comes from the font alone, one line plus four pixels.
    ResultsView->verticalHeader()->setDefaultSectionSize(ResultsView->fontMetrics().height() + 4);
    ResultsView->horizontalHeader()->setStretchLastSection(true);
    // The filter sees the table's keys before the table does, which lets eventFilter replace what
    // Enter and Ctrl+C do there.
    ResultsView->installEventFilter(this);

    auto* filters = new QGridLayout;
    filters->addWidget(Labelled(QStringLiteral("S&ymbol:"), SymbolEdit, this), 0, 0);
    filters->addWidget(SymbolEdit, 0, 1);
    filters->addWidget(Labelled(QStringLiteral("&Window:"), WindowCombo, this), 0, 2);
    filters->addWidget(WindowCombo, 0, 3);
    filters->addWidget(Labelled(QStringLiteral("&Time:"), RangeCombo, this), 1, 0);
    filters->addWidget(RangeCombo, 1, 1);
    auto* range = new QHBoxLayout;
    range->addWidget(FromEdit);
    range->addWidget(ToEdit);
    filters->addLayout(range, 1, 2, 1, 2);
    filters->addWidget(Labelled(QStringLiteral("Te&xt:"), TextEdit, this), 2, 0);
    filters->addWidget(TextEdit, 2, 1, 1, 2);
    filters->addWidget(SearchButton, 2, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CountLabel, 1);
    bottom->addWidget(SearchProgress);
    bottom->addWidget(StopButton);
    bottom->addWidget(ExportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(ResultsView, 1);
    layout->addLayout(bottom);

    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(SymbolEdit, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(TextEdit, &QLineEdit::returnPressed, this, [this] { Search(); });
    // activated comes only from the user's choice, not from changes made in code, so FillWindows
    // can add entries without starting a search.
    connect(WindowCombo, &QComboBox::activated, this, [this] { Search(); });
    connect(RangeCombo, &QComboBox::activated, this, [this] {
        const bool fromTo = RangeCombo->currentIndex() == FromTo;
        FromEdit->setEnabled(fromTo);
        ToEdit->setEnabled(fromTo);
        Search();
    });
    connect(ResultsView, &QTableView::doubleClicked, this, [this] { HandOverCurrent(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopSearch(); });

    // Added before the ids are asked for, so it is the first entry and the current one, and the
    // first search is not limited to a window.
    WindowCombo->addItem(QStringLiteral("All windows"), QString());
    m_model->Queries().Windows(
        this, [this](std::vector<std::pair<QString, QString>> windows) { FillWindows(windows); });
    Search();
    resize(720, 480);
}

// An export may still be running, so it is told to stop before the model is destroyed.
TJournalHistoryWindow::~TJournalHistoryWindow()
{
    // The model's query thread ends before the window's controls go.
    m_model->Queries().CancelExport();
    // Deleted by hand because QObject would delete this child only in the base destructor, when
    // m_handOver and the other members are already gone.
    delete m_model;
    m_model = nullptr;
}

// Appends one entry per window, with the id as item data, which is what CurrentFilter reads. Title
// "Main" with id "w1" shows as "Main (w1)"; an empty title, or one equal to the id, shows as "w1"
// alone.
void TJournalHistoryWindow::FillWindows(const std::vector<std::pair<QString, QString>>& windows)
{
    for (const auto& [id, title] : windows)
        WindowCombo->addItem(
            title.isEmpty() || title == id ? id : title + QStringLiteral(" (") + id + u')', id);
}

// The symbol is trimmed but the text is not, so spaces typed around the text are part of what is
// searched. "Any time" sets neither time bound and keeps the filter's defaults.
TJournalFilter TJournalHistoryWindow::CurrentFilter() const
{
    TJournalFilter filter;
    filter.SymbolPrefix = SymbolEdit->text().trimmed();
    filter.WindowId = WindowCombo->currentData().toString();
    filter.Text = TextEdit->text();
    const QDateTime now = Now();
    switch (RangeCombo->currentIndex()) {
    case Today:
        // Midnight in local time; on a day when a clock change skips midnight, startOfDay gives
        // the first moment that exists.
        filter.FromMs = now.date().startOfDay().toMSecsSinceEpoch();
        break;
    case LastHour:
        filter.FromMs = now.addSecs(-3600).toMSecsSinceEpoch();
        break;
    case FromTo:
        filter.FromMs = FromEdit->dateTime().toMSecsSinceEpoch();
        // The edits show whole seconds: "to" takes in its whole second.
        filter.ToMs = ToEdit->dateTime().toMSecsSinceEpoch() + 1000;
        break;
    default:
        break;
    }
    return filter;
}

// SetFilter does not call OnChanged for the start of a search, so ShowState is called here to
// enable Stop and replace the old count.
void TJournalHistoryWindow::Search()
{
    m_selectFirst = true;
    SearchProgress->setValue(0);
    m_model->SetFilter(CurrentFilter());
    ShowState();
}

// Cancel reports through OnChanged, which brings the window up to date; with no page being read it
// does nothing.
void TJournalHistoryWindow::StopSearch()
{
    m_model->Cancel();
}

// Runs on each change of the model and keeps no state of its own except m_selectFirst, so it can
// be called at any time after construction.
void TJournalHistoryWindow::ShowState()
{
    const bool loading = m_model->Loading();
    StopButton->setEnabled(loading);
    // The bar shows once a search has gone through a first stretch of chunks.
    if (!loading)
        SearchProgress->setVisible(false);
    // Selects the first row once per search. The flag waits through empty states until rows
    // arrive, and is then cleared so that later pages do not move the user's selection.
    if (m_selectFirst && m_model->rowCount() > 0) {
        m_selectFirst = false;
        ResultsView->setCurrentIndex(m_model->index(0, 0));
    }
    const std::int64_t count = m_model->MatchCount();
    const qsizetype shown = m_model->rowCount();
    QString text;
    // The order of the tests counts. A failed read also marks the model exhausted, which makes its
    // count exact, so the error must come first. With 256 rows and no estimate the text is "256
    // matches so far" while a page loads and "256 or more matches" afterwards.
    if (!m_model->Error().isEmpty())
        text = QStringLiteral("The journal cannot be read: ") + m_model->Error();
    else if (m_model->MatchCountExact())
        text = count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count);
    else if (count >= 0)
        text = QStringLiteral("about %1 matches").arg(count);
    else if (loading)
        text = shown == 0 ? QStringLiteral("Searching…") : QStringLiteral("%1 matches so far").arg(shown);
    else
        text = QStringLiteral("%1 or more matches").arg(shown);
    if (m_model->Stopped())
        text += QStringLiteral(" (stopped)");
    CountLabel->setText(text);
}

// Without a current row the index gives row -1, for which SymbolAt returns an empty string, so
// nothing is handed over.
void TJournalHistoryWindow::HandOverCurrent()
{
    const std::string symbol = m_model->SymbolAt(ResultsView->currentIndex().row());
    if (symbol.empty() || symbol == "-" || !m_handOver)
        return;
    GuardedCall("JournalHistoryWindow, hand-over", [&] { m_handOver(symbol); });
}

void TJournalHistoryWindow::CopySelection()
{
    QModelIndexList rows = ResultsView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // selectedRows follows the order of selection, not of the view; sorting makes the copied lines
    // read as they do on screen.
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << m_model->RowText(index.row());
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Returning true ends the event here. Without that the table would also handle Ctrl+C itself and
// copy just the current cell.
bool TJournalHistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ResultsView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            CopySelection();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            HandOverCurrent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A dismissed file dialog gives an empty name, and no export starts.
void TJournalHistoryWindow::ExportClick()
{
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export"), QStringLiteral("alerts.csv"), QStringLiteral("CSV files (*.csv)"));
    if (!file.isEmpty())
        ExportTo(file);
}

// One export runs at a time: a second call gets done(false) at once and leaves the first alone.
// The flag and the button are restored only in the finish callback, also after a cancel.
void TJournalHistoryWindow::ExportTo(const QString& file, std::function<void(bool)> done)
{
    if (m_exporting) {
        if (done)
            done(false);
        return;
    }
    m_exporting = true;
    ExportButton->setEnabled(false);
    auto* progress
        = new QProgressDialog(QStringLiteral("Exporting…"), QStringLiteral("Cancel"), 0, 1000, this);
    progress->setObjectName(QStringLiteral("ExportProgress"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(500);
    // The finish callback deletes the dialog, so it must not close or reset itself when its value
    // reaches the maximum.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    // This only asks the export to stop; the end still arrives through the finish callback below.
    connect(progress, &QProgressDialog::canceled, this, [this] { m_model->Queries().CancelExport(); });
    // Uses the filter last searched, so controls edited since then do not change what is exported.
    m_model->Queries().Export(
        m_model->Filter(), file, this,
        [progress](std::int64_t rows, std::int64_t total) {
            // 1500 of 2000 rows gives 750. The cap of 999 keeps the bar short of full until the
            // export is over, also when the rows outrun the total. Without a total, the range 0 to
            // 0 turns the bar into a busy indicator.
            if (total > 0)
                progress->setValue(static_cast<int>(std::min<std::int64_t>(999, rows * 1000 / total)));
            else
                progress->setRange(0, 0);
        },
        [this, progress, file, done = std::move(done)](TJournalQueries::TExport result) {
            // The dialog goes and the flag is cleared before the message box and done, so done may
            // start another export. A cancelled export shows no warning but still reports
            // done(false).
            delete progress;
            m_exporting = false;
            ExportButton->setEnabled(true);
            if (!result.Ok && !result.Cancelled)
                QMessageBox::warning(this, QStringLiteral("Export"),
                    QStringLiteral("The export to %1 failed: %2").arg(file, result.Error));
            if (done)
                done(result.Ok);
        });
}
