/*
 * Streams the matching records from the journal straight into a QSaveFile as CSV, one row per
 * callback, without gathering them first. Both a failed write and a cancel end the iteration by
 * returning false, and the code after the loop tells them apart.
 */
#include "JournalExport.h"

#include "JournalCsv.h"
#include "JournalDatabase.h"

#include <QSaveFile>

namespace {

constexpr std::int64_t ProgressEvery = 500;

} // namespace

TJournalExportResult ExportJournalCsv(QSqlDatabase& db, const TJournalFilter& filter, const QString& file,
    const std::function<bool(std::int64_t done, std::int64_t total)>& progress)
{
    TJournalExportResult result;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        result.Error = out.errorString();
        return result;
    }
    // Counted from the chunks when that is cheap; -1 (unknown) otherwise: an
    // export never reads the journal twice.
    bool exact = false;
    const std::int64_t total = progress ? JournalDatabase::EstimateCount(db, filter, &exact) : 0;
    bool written = out.write(CsvRow(JournalCsvHeader())) >= 0;
    JournalDatabase::ForEach(db, filter, [&](const TJournalRecord& record) {
        if (out.write(CsvRow(JournalCsvFields(record))) < 0) {
            written = false;
            return false;
        }
        // Counted only after its write went through; progress is asked at rows 500, 1000, 1500 and
        // so on.
        ++result.Rows;
        if (progress && result.Rows % ProgressEvery == 0 && !progress(result.Rows, total)) {
            result.Cancelled = true;
            return false;
        }
        return true;
    });
    if (result.Cancelled) {
        out.cancelWriting();
        return result;
    }
    // The order matters: commit() is what replaces the target, so after a failed write it must not
    // run.
    if (!written || !out.commit()) {
        result.Error = out.errorString();
        return result;
    }
    if (progress)
        progress(result.Rows, total);
    result.Ok = true;
    return result;
}
