/*
 * Turns journal records into CSV rows and guards single cells for the clipboard. JournalCsvFields
 * gives a record's texts in the order of JournalCsvHeader; CsvRow passes each field through
 * CsvField, joins them and encodes the row as UTF-8. CsvField and ClipboardCell share
 * StartsAsFormula for the leading mark.
 */
#include "JournalCsv.h"

#include "SystemText.h"

namespace {

bool StartsAsFormula(const QString& text)
{
    // front() needs at least one character, so the empty text is settled first.
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// The values field has no length limit of its own: the text is already capped.
constexpr qsizetype ValuesLimit = 2 * static_cast<qsizetype>(JournalTextCap);

} // namespace

QString CsvField(const QString& text)
{
    // The mark is added before the quoting and so ends up inside the quotes: =A1,"x" becomes
    // "'=A1,""x""".
    QString field = StartsAsFormula(text) ? QLatin1Char('\'') + text : text;
    const bool quoted = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
        || field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'));
    if (!quoted)
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString ClipboardCell(const QString& text)
{
    QString cell = text;
    for (QChar& c : cell) {
        // Replaced before the formula check: a leading tab is a blank by then and gets no mark.
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return StartsAsFormula(cell) ? QLatin1Char('\'') + cell : cell;
}

QByteArray CsvRow(const QStringList& fields)
{
    QString row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += QLatin1Char(',');
        row += CsvField(fields[i]);
    }
    row += QStringLiteral("\r\n");
    return row.toUtf8();
}

QStringList JournalCsvHeader()
{
    // The names must keep the order of the values in JournalCsvFields.
    return { QStringLiteral("time"), QStringLiteral("window"), QStringLiteral("title"),
        QStringLiteral("symbol"), QStringLiteral("values"), QStringLiteral("alert"),
        QStringLiteral("original_length") };
}

QStringList JournalCsvFields(const TJournalRecord& record)
{
    // A view of the record's own bytes, without a copy; it holds as long as the record is
    // unchanged.
    const std::string_view text(record.Text.constData(), static_cast<std::size_t>(record.Text.size()));
    return { JournalTimeText(record.ReceivedMs, record.UtcOffsetSeconds), record.WindowId, record.Title,
        record.Symbol, JournalMainValues(record, ValuesLimit),
        record.Kind == TJournalRecordKind::NotRecorded ? QString::fromUtf8(record.Text)
                                                       : FromSystemText(text),
        record.OriginalLength > 0 ? QString::number(record.OriginalLength) : QString() };
}
