#pragma once

#include "JournalRecord.h"

#include <QString>
#include <QStringList>

#include <optional>

// The export command's arguments: "--export-journal FILE" with optional
// "--from T", "--to T" and "--symbol S". A date alone means its whole day in
// local time: from its start, or to its end.
struct TExportJournalArguments {
    QString File;
    TJournalFilter Filter;
};

// The parsed arguments, or nothing with the reason in *error.
std::optional<TExportJournalArguments> ParseExportJournalArguments(const QStringList& arguments, QString* error);

// The usage line the command prints with a bad argument.
QString ExportJournalUsage();
