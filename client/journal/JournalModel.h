#pragma once

#include "JournalQueries.h"
#include "JournalRecord.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The History window's results: the records a filter selects, newest first,
// read a page at a time as the view scrolls (canFetchMore / fetchMore), each
// page on the query thread (TJournalQueries), so that neither opening nor
// scrolling nor a search over millions of records holds up the GUI thread.
// Keeps only what it shows.
class TJournalModel : public QAbstractTableModel {
public:
    enum TColumn { TimeColumn, WindowColumn, SymbolColumn, ValuesColumn, ColumnCount };
    static constexpr int PageSize = 256;

    // Reads the journal at path.
    explicit TJournalModel(const QString& path, QObject* parent = nullptr);
    ~TJournalModel() override;

    // Starts over with the filter: asks for its first page and an estimate of
    // its matches; what an earlier filter asked for is dropped.
    void SetFilter(const TJournalFilter& filter);
    const TJournalFilter& Filter() const { return m_filter; }
    // Stops the search that runs (a free-text search over a large journal).
    void Cancel();

    // Whether a page is being read.
    bool Loading() const { return m_loading; }
    // Whether every match is shown.
    bool Exhausted() const { return m_exhausted; }
    // Whether the last search was stopped before it was through.
    bool Stopped() const { return m_stopped; }
    // The count as known: every match once all are read; else the estimate
    // (-1: unknown) and whether it is exact.
    std::int64_t MatchCount() const;
    bool MatchCountExact() const;
    // The error of the last read, empty when it went well.
    const QString& Error() const { return m_error; }

    // Called on the GUI thread: as the search goes through the chunks, and
    // when anything about the results changed (a page, a count).
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;
    std::function<void()> OnChanged;

    TJournalQueries& Queries() { return *m_queries; }

    // The row's symbol as handed over: the first of a whole list's symbols.
    std::string SymbolAt(int row) const;
    // The row as text, cells separated by tabs; each cell guarded as the CSV
    // export guards a field (no formula start, no tab, no line break).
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

    void RequestPage();
    void Changed();

    std::unique_ptr<TJournalQueries> m_queries;
    TJournalFilter m_filter;
    std::uint64_t m_generation = 0;
    std::vector<TRow> m_rows;
    std::int64_t m_estimate = -1;
    bool m_estimateExact = false;
    bool m_exhausted = true;
    bool m_loading = false;
    bool m_stopped = false;
    QString m_error;
};
