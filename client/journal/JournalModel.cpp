/*
 * Serves journal records to a table view in pages that are read elsewhere and arrive as callbacks.
 * SetFilter empties the rows and asks for an estimate and a first page; the view then pulls more
 * through canFetchMore and fetchMore. Each request carries the generation current when it was
 * made, and a callback whose number is no longer m_generation is ignored, so answers to an earlier
 * filter cannot mix with the new rows. Cells are formatted once, on arrival.
 */
#include "JournalModel.h"

#include "JournalCsv.h"
#include "SystemText.h"

#include <QBrush>
#include <QDateTime>
#include <QPalette>
#include <QTimeZone>

// Asks for nothing yet: m_exhausted starts true, so a view attached before the first SetFilter
// fetches no page.
TJournalModel::TJournalModel(const QString& path, QObject* parent)
    : QAbstractTableModel(parent)
    , m_queries(std::make_unique<TJournalQueries>(path))
{ }

TJournalModel::~TJournalModel()
{
    // The query thread ends before the model goes: no answer can come after.
    m_queries.reset();
}

void TJournalModel::SetFilter(const TJournalFilter& filter)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    // From here on, answers to earlier requests fail the generation test in their callbacks.
    m_generation = m_queries->Supersede();
    m_exhausted = false;
    m_stopped = false;
    m_loading = false;
    m_estimate = -1;
    m_estimateExact = false;
    m_error.clear();
    endResetModel();
    const std::uint64_t generation = m_generation;
    // The estimate and the page may answer in either order: each callback sets its own fields.
    m_queries->Estimate(generation, m_filter, this, [this, generation](std::int64_t count, bool exact) {
        if (generation != m_generation)
            return;
        m_estimate = count;
        m_estimateExact = exact;
        Changed();
    });
    RequestPage();
}

void TJournalModel::Cancel()
{
    // With no page being read the generation stays, so an estimate still on its way is accepted. A
    // cancel during a read drops that estimate too.
    if (!m_loading)
        return;
    // The running scan stops at its next chunk; what it found so far stays.
    m_generation = m_queries->Supersede();
    m_loading = false;
    m_stopped = true;
    Changed();
}

std::int64_t TJournalModel::MatchCount() const
{
    if (m_exhausted)
        return static_cast<std::int64_t>(m_rows.size());
    return m_estimate;
}

bool TJournalModel::MatchCountExact() const
{
    return m_exhausted || m_estimateExact;
}

void TJournalModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

// m_loading allows one page at a time: two requests would start from the same last Id and add the
// same rows twice. m_stopped keeps scrolling from resuming a search the user stopped.
bool TJournalModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_exhausted && !m_loading && !m_stopped;
}

void TJournalModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        RequestPage();
}

void TJournalModel::RequestPage()
{
    m_loading = true;
    const std::uint64_t generation = m_generation;
    // The next page continues from the Id of the last row held, with 0 for the first page, so no
    // offset has to be counted.
    const std::int64_t beforeId = m_rows.empty() ? 0 : m_rows.back().Id;
    m_queries->Page(
        generation, m_filter, beforeId, PageSize, this,
        [this, generation](TJournalQueries::TPage page) {
            if (generation != m_generation)
                return;
            m_loading = false;
            // An error counts as the end; otherwise the view would ask for the failing page again
            // and again.
            m_exhausted = page.Exhausted || !page.Error.isEmpty();
            m_stopped = page.Stopped;
            m_error = page.Error;
            if (!page.Records.empty()) {
                const int first = static_cast<int>(m_rows.size());
                // The range includes both ends, so an empty page must not get here: 256 rows held
                // and 100 new ones announce 256 to 355.
                beginInsertRows({}, first, first + static_cast<int>(page.Records.size()) - 1);
                for (const TJournalRecord& record : page.Records) {
                    // The wall clock as it read when the alert came, in its zone then: no
                    // zone lookup per row, which would cost more than the page's query.
                    const QString time = QDateTime::fromMSecsSinceEpoch(
                        record.ReceivedMs, QTimeZone(record.UtcOffsetSeconds))
                                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                    const QString window = record.Title.isEmpty() ? record.WindowId : record.Title;
                    m_rows.push_back({ record.Id, { time, window, record.Symbol, JournalMainValues(record) },
                        record.Kind == TJournalRecordKind::NotRecorded });
                }
                endInsertRows();
            }
            Changed();
        },
        [this, generation](std::int64_t done, std::int64_t total) {
            if (generation == m_generation && OnProgress)
                OnProgress(done, total);
        });
}

// The cell may hold several symbols separated by spaces; "AAA BBB" gives "AAA".
std::string TJournalModel::SymbolAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return {};
    const QString symbol = m_rows[static_cast<std::size_t>(row)].Cells[SymbolColumn];
    return ToSystemText(symbol.section(QLatin1Char(' '), 0, 0));
}

QString TJournalModel::RowText(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return {};
    const TRow& shown = m_rows[static_cast<std::size_t>(row)];
    QStringList cells;
    for (const QString& cell : shown.Cells)
        cells << ClipboardCell(cell);
    return cells.join(QLatin1Char('\t'));
}

// A table has no children, so a valid parent has no rows.
int TJournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TJournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TJournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.size())
        return {};
    const TRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return row.Cells[index.column()];
    // Mark is set for NotRecorded records, which makes their whole row dark red.
    if (role == Qt::ForegroundRole && row.Mark)
        return QBrush(Qt::darkRed);
    return {};
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Time");
    case WindowColumn:
        return QStringLiteral("Window");
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case ValuesColumn:
        return QStringLiteral("Values");
    default:
        return {};
    }
}
