#pragma once

#include "JournalRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// CSV as RFC 4180 writes it, in UTF-8: fields separated by commas, rows ended
// by CR LF, a field holding a comma, a quote, CR or LF enclosed in quotes with
// its quotes doubled. Text from the server is data: a field that starts with
// "=", "+", "-", "@", a tab or CR gets a leading "'", so that a spreadsheet
// never runs it as a formula.
QString CsvField(const QString& text);
// A cell for the clipboard's tab-separated rows, guarded the same way: tabs
// and line breaks become blanks, and a formula start gets a leading "'".
QString ClipboardCell(const QString& text);
QByteArray CsvRow(const QStringList& fields);

// The export's header row and one record's row: time (ISO 8601 with the zone
// offset), window, title, symbol, the decoded values, the alert's text as
// received and, for a text cut to the cap, its original length. Bytes that are
// not valid text become U+FFFD.
QStringList JournalCsvHeader();
QStringList JournalCsvFields(const TJournalRecord& record);
