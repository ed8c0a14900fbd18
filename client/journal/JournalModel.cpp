#include "JournalModel.h"

#include "JournalDatabase.h"
#include "SystemText.h"

#include <QBrush>
#include <QDateTime>
#include <QPalette>
#include <QTimeZone>

TJournalModel::TJournalModel(QString connectionName, QObject* parent)
    : QAbstractTableModel(parent)
    , m_connectionName(std::move(connectionName))
{ }

void TJournalModel::SetFilter(const TJournalFilter& filter)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_exhausted = false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    m_matchCount = db.isValid() ? JournalDatabase::Count(db, m_filter) : 0;
    m_exhausted = m_matchCount == 0;
    endResetModel();
    fetchMore({});
}

bool TJournalModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_exhausted;
}

void TJournalModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_exhausted)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isValid()) {
        m_exhausted = true;
        return;
    }
    const std::int64_t beforeId = m_rows.empty() ? 0 : m_rows.back().Id;
    const std::vector<TJournalRecord> page = JournalDatabase::Select(db, m_filter, beforeId, PageSize);
    if (page.size() < static_cast<std::size_t>(PageSize))
        m_exhausted = true;
    if (page.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (const TJournalRecord& record : page) {
        // The wall clock as it read when the alert came, in its zone then: no
        // zone lookup per row, which would cost more than the page's query.
        const QString time = QDateTime::fromMSecsSinceEpoch(record.ReceivedMs, QTimeZone(record.UtcOffsetSeconds))
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QString window = record.Title.isEmpty() ? record.WindowId : record.Title;
        m_rows.push_back({ record.Id, { time, window, record.Symbol, JournalMainValues(record) },
            record.Kind == TJournalRecordKind::NotRecorded });
    }
    endInsertRows();
}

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
        cells << cell;
    return cells.join(QLatin1Char('\t'));
}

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
