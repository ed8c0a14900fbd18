#pragma once

#include "JournalRecord.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>

struct TJournalExportResult {
    bool Ok = false;
    bool Cancelled = false;
    std::int64_t Rows = 0;
    QString Error;
};

// Writes the records the filter selects, newest first, to a CSV file with a
// header row. The file appears only when the export completes: a cancelled or
// failed export leaves whatever was there. progress(done, total) is called
// every few hundred rows (total -1 when not known beforehand); returning false cancels.
TJournalExportResult ExportJournalCsv(QSqlDatabase& db, const TJournalFilter& filter, const QString& file,
    const std::function<bool(std::int64_t done, std::int64_t total)>& progress = {});
