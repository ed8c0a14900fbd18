#include "JournalHistoryWindow.h"

#include "DebugLog.h"
#include "JournalDatabase.h"
#include "JournalExport.h"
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
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <set>

namespace {

std::atomic<int> HistoryConnections { 0 };

QLabel* Labelled(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TJournalHistoryWindow::TJournalHistoryWindow(
    const QString& path, std::function<void(const std::string&)> handOver, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_connectionName(QStringLiteral("journal-history-%1").arg(HistoryConnections.fetch_add(1)))
    , m_handOver(std::move(handOver))
{
    setObjectName(QStringLiteral("JournalHistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setAttribute(Qt::WA_DeleteOnClose);

    QString error;
    JournalDatabase::Open(m_connectionName, path, true, &error);
    if (!error.isEmpty())
        DebugLog("Alert journal: the History window cannot read " + path.toStdString() + ": " + error.toStdString());

    SymbolEdit = new QLineEdit(this);
    SymbolEdit->setObjectName(QStringLiteral("SymbolEdit"));
    SymbolEdit->setAccessibleName(QStringLiteral("Symbol"));
    WindowCombo = new QComboBox(this);
    WindowCombo->setObjectName(QStringLiteral("WindowCombo"));
    WindowCombo->setAccessibleName(QStringLiteral("Window"));
    RangeCombo = new QComboBox(this);
    RangeCombo->setObjectName(QStringLiteral("RangeCombo"));
    RangeCombo->setAccessibleName(QStringLiteral("Time"));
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
        edit->setEnabled(false);
    }
    TextEdit = new QLineEdit(this);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    TextEdit->setAccessibleName(QStringLiteral("Text"));
    SearchButton = new QPushButton(QStringLiteral("&Search"), this);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    ExportButton = new QPushButton(QStringLiteral("&Export…"), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));

    m_model = new TJournalModel(m_connectionName, this);
    ResultsView = new QTableView(this);
    ResultsView->setObjectName(QStringLiteral("ResultsView"));
    ResultsView->setAccessibleName(QStringLiteral("Recorded alerts"));
    ResultsView->setModel(m_model);
    ResultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ResultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsView->setWordWrap(false);
    ResultsView->verticalHeader()->hide();
    ResultsView->verticalHeader()->setDefaultSectionSize(ResultsView->fontMetrics().height() + 4);
    ResultsView->horizontalHeader()->setStretchLastSection(true);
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
    bottom->addWidget(ExportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(ResultsView, 1);
    layout->addLayout(bottom);

    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(SymbolEdit, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(TextEdit, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(WindowCombo, &QComboBox::activated, this, [this] { Search(); });
    connect(RangeCombo, &QComboBox::activated, this, [this] {
        const bool fromTo = RangeCombo->currentIndex() == FromTo;
        FromEdit->setEnabled(fromTo);
        ToEdit->setEnabled(fromTo);
        Search();
    });
    connect(ResultsView, &QTableView::doubleClicked, this, [this] { HandOverCurrent(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportClick(); });

    FillWindows();
    Search();
    resize(720, 480);
}

TJournalHistoryWindow::~TJournalHistoryWindow()
{
    delete m_model;
    m_model = nullptr;
    JournalDatabase::Close(m_connectionName);
}

void TJournalHistoryWindow::FillWindows()
{
    WindowCombo->addItem(QStringLiteral("All windows"), QString());
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isValid())
        return;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT DISTINCT window, title FROM alerts WHERE kind = 0")))
        return;
    std::set<QString> seen;
    while (query.next()) {
        const QString id = query.value(0).toString();
        if (!seen.insert(id).second)
            continue;
        const QString title = query.value(1).toString();
        WindowCombo->addItem(title.isEmpty() || title == id ? id : title + QStringLiteral(" (") + id + u')', id);
    }
}

TJournalFilter TJournalHistoryWindow::CurrentFilter() const
{
    TJournalFilter filter;
    filter.SymbolPrefix = SymbolEdit->text().trimmed();
    filter.WindowId = WindowCombo->currentData().toString();
    filter.Text = TextEdit->text();
    const QDateTime now = Now();
    switch (RangeCombo->currentIndex()) {
    case Today:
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

void TJournalHistoryWindow::Search()
{
    m_model->SetFilter(CurrentFilter());
    ShowCount();
    if (m_model->rowCount() > 0)
        ResultsView->setCurrentIndex(m_model->index(0, 0));
}

void TJournalHistoryWindow::ShowCount()
{
    const std::int64_t count = m_model->MatchCount();
    CountLabel->setText(count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count));
}

void TJournalHistoryWindow::HandOverCurrent()
{
    const std::string symbol = m_model->SymbolAt(ResultsView->currentIndex().row());
    if (symbol.empty() || !m_handOver)
        return;
    GuardedCall("JournalHistoryWindow, hand-over", [&] { m_handOver(symbol); });
}

void TJournalHistoryWindow::CopySelection()
{
    QModelIndexList rows = ResultsView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << m_model->RowText(index.row());
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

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

void TJournalHistoryWindow::ExportClick()
{
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export"), QStringLiteral("alerts.csv"), QStringLiteral("CSV files (*.csv)"));
    if (!file.isEmpty())
        ExportTo(file);
}

bool TJournalHistoryWindow::ExportTo(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isValid())
        return false;
    QProgressDialog progress(QStringLiteral("Exporting…"), QStringLiteral("Cancel"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const TJournalExportResult result
        = ExportJournalCsv(db, m_model->Filter(), file, [&](std::int64_t done, std::int64_t total) {
              progress.setValue(total > 0 ? static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total)) : 1000);
              QCoreApplication::processEvents();
              return !progress.wasCanceled();
          });
    progress.reset();
    if (!result.Ok && !result.Cancelled)
        QMessageBox::warning(this, QStringLiteral("Export"),
            QStringLiteral("The export to %1 failed: %2").arg(file, result.Error));
    return result.Ok;
}
