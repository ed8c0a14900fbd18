#pragma once

#include "JournalRecord.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

// The History window's results: the records a filter selects, newest first,
// read a page at a time as the view scrolls (canFetchMore / fetchMore), so a
// search over millions of records opens at once. Keeps only what it shows.
class TJournalModel : public QAbstractTableModel {
public:
    enum TColumn { TimeColumn, WindowColumn, SymbolColumn, ValuesColumn, ColumnCount };
    static constexpr int PageSize = 256;

    // Reads through the named connection, which must stay open while the model lives.
    explicit TJournalModel(QString connectionName, QObject* parent = nullptr);

    // Starts over with the filter: counts its matches and reads the first page.
    void SetFilter(const TJournalFilter& filter);
    const TJournalFilter& Filter() const { return m_filter; }
    std::int64_t MatchCount() const { return m_matchCount; }

    // The row's symbol as handed over: the first of a whole list's symbols.
    std::string SymbolAt(int row) const;
    // The row as text, cells separated by tabs.
    QString RowText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct TRow {
        std::int64_t Id;
        QString Cells[ColumnCount];
        bool Mark;
    };

    QString m_connectionName;
    TJournalFilter m_filter;
    std::vector<TRow> m_rows;
    std::int64_t m_matchCount = 0;
    bool m_exhausted = true;
};
