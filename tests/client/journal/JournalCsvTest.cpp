/*
 * Checks how journal entries become records and how records become CSV rows. A raw block goes
 * through MakeJournalRecord, JournalCsvFields and CsvRow, and the resulting bytes are parsed again
 * by a small reader written here, so that a quoting mistake is not hidden by sharing code with the
 * writer. The record tests at the end stop after the first step and look at the symbol, the text
 * and its length cap.
 */
#include "JournalCsv.h"
#include "JournalFill.h"
#include "ScopedSystemTextEncoding.h"
#include "JournalRecord.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace {

// An independent reader of one RFC 4180 row (CR LF at its end), to check that
// what the writer quotes reads back as the same fields.
QStringList ReadCsvRow(const QString& row)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    qsizetype i = 0;
    for (; i < row.size(); ++i) {
        const QChar c = row[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character; the extra increment
            // skips its second half. This must be tested before the closing quote below, or the
            // field would end too early.
            if (c == u'"' && i + 1 < row.size() && row[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            // Only a CR LF that is the very end of the row stops the loop, leaving i on the CR for
            // the check after it.
            field.clear();
        } else if (c == u'\r' && row.mid(i) == QStringLiteral("\r\n")) {
            break;
        } else {
            EXPECT_NE(c, u'"') << "a quote inside an unquoted field";
            EXPECT_NE(c, u'\n') << "a line break inside an unquoted field";
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "the row ends inside quotes";
    // If the loop ran to the end without finding the line ending, mid(i) is empty and this fails
    // too.
    EXPECT_EQ(row.mid(i), QStringLiteral("\r\n"));
    // No comma follows the last field, so it is added here; a row of only CR LF therefore reads as
    // one empty field.
    fields << field;
    return fields;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works lazily: the conversion to QString does the decoding, so hasError means
    // nothing until this variable has been made.
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

TOwnedJournalEntry Entry(std::string block)
{
    // 1'700'000'000'000 ms is 2023-11-14 22:13:20 UTC, which the time in the row test is derived
    // from.
    return { 1'700'000'000'000, "QS", QStringLiteral("Quick"), std::move(block) };
}

} // namespace

TEST(JournalCsvTest, HostileFieldsAreQuotedAndReadBackAsData)
{
    struct TCase {
        QString Field;
        QString Written; // as the row holds it
        QString ReadBack; // what a CSV reader gets
    };
    // Commas, quotes and line breaks cause quoting. A leading =, +, -, @, tab or CR gets an
    // apostrophe, so that a spreadsheet takes the field as text, and that apostrophe stays in what
    // is read back. A field can need both: "\r=cmd" is prefixed and then quoted for its CR. An =
    // further in, as in "a=b", changes nothing.
    const TCase cases[] = {
        { QStringLiteral("NVDA"), QStringLiteral("NVDA"), QStringLiteral("NVDA") },
        { QString(), QString(), QString() },
        { QStringLiteral("a,b"), QStringLiteral("\"a,b\""), QStringLiteral("a,b") },
        { QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\""), QStringLiteral("say \"hi\"") },
        { QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\""), QStringLiteral("two\nlines") },
        { QStringLiteral("cr\r\nlf"), QStringLiteral("\"cr\r\nlf\""), QStringLiteral("cr\r\nlf") },
        { QStringLiteral("=1+1"), QStringLiteral("'=1+1"), QStringLiteral("'=1+1") },
        { QStringLiteral("+1"), QStringLiteral("'+1"), QStringLiteral("'+1") },
        { QStringLiteral("-2.5"), QStringLiteral("'-2.5"), QStringLiteral("'-2.5") },
        { QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)"), QStringLiteral("'@SUM(A1)") },
        { QStringLiteral("\t=cmd"), QStringLiteral("'\t=cmd"), QStringLiteral("'\t=cmd") },
        { QStringLiteral("\r=cmd"), QStringLiteral("\"'\r=cmd\""), QStringLiteral("'\r=cmd") },
        { QStringLiteral("=HYPERLINK(\"x\",\"y\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""),
            QStringLiteral("'=HYPERLINK(\"x\",\"y\")") },
        { QStringLiteral("a=b"), QStringLiteral("a=b"), QStringLiteral("a=b") },
        { QStringLiteral("Zürich €"), QStringLiteral("Zürich €"), QStringLiteral("Zürich €") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Field.toStdString());
        EXPECT_EQ(CsvField(c.Field), c.Written);
        // The neighbours x and y show that the field neither splits nor swallows the ones beside
        // it.
        const QByteArray row = CsvRow({ QStringLiteral("x"), c.Field, QStringLiteral("y") });
        EXPECT_EQ(ReadCsvRow(QString::fromUtf8(row)), QStringList({ QStringLiteral("x"), c.ReadBack, QStringLiteral("y") }));
    }
}

TEST(JournalCsvTest, AMegabyteSymbolIsOneField)
{
    const QString symbol(1024 * 1024, u'A');
    const QByteArray row = CsvRow({ symbol, QStringLiteral("next") });
    // The 7 extra bytes are the comma, the four letters of "next" and CR LF; plain letters get no
    // quotes.
    EXPECT_EQ(row.size(), 1024 * 1024 + 7);
    EXPECT_EQ(ReadCsvRow(QString::fromUtf8(row)), QStringList({ symbol, QStringLiteral("next") }));
}

TEST(JournalCsvTest, InvalidUtf8FromTheServerBecomesReplacementCharacters)
{
    // A UTF-8 system, as Linux is: under a Windows code page such as 1252
    // every byte is a character and nothing needs replacing.
    const ScopedSystemTextEncoding utf8(QStringConverter::Utf8);
    // Holds two bytes that are never valid in UTF-8, a lead byte without its continuation, and a
    // three-byte sequence cut after two bytes.
    const TJournalRecord record
        = MakeJournalRecord(Entry("QS\r\nsymbol=AB\xff\xfe&last=1\xc3&note=\xe2\x82,x"));
    const QByteArray row = CsvRow(JournalCsvFields(record));
    EXPECT_TRUE(IsValidUtf8(row));
    const QStringList fields = ReadCsvRow(QString::fromUtf8(row));
    ASSERT_EQ(fields.size(), JournalCsvHeader().size());
    EXPECT_EQ(fields[3], QStringLiteral("AB\uFFFD\uFFFD"));
    EXPECT_TRUE(fields[5].startsWith(QStringLiteral("symbol=AB\uFFFD\uFFFD&last=1\uFFFD")));
    // How many replacement characters the cut sequence yields is left open; what matters is that
    // the comma and x after it survive.
    EXPECT_TRUE(fields[5].endsWith(QStringLiteral(",x")));
}

TEST(JournalCsvTest, RowHoldsTimeWithZoneWindowSymbolValuesAndText)
{
    TJournalRecord record = MakeJournalRecord(Entry("QS\r\nsymbol=NVDA&last=12.5&sma_divergence=-1"));
    // A fixed offset keeps the result independent of the machine's time zone: 22:13:20 UTC less
    // five hours is 17:13:20.
    record.UtcOffsetSeconds = -5 * 3600;
    const QStringList fields = ReadCsvRow(QString::fromUtf8(CsvRow(JournalCsvFields(record))));
    // The symbol has its own field and is left out of the values, while the text keeps the whole
    // key/value line.
    EXPECT_EQ(fields,
        QStringList({ QStringLiteral("2023-11-14T17:13:20.000-05:00"), QStringLiteral("QS"), QStringLiteral("Quick"),
            QStringLiteral("NVDA"), QStringLiteral("last=12.5  sma_divergence=-1"),
            QStringLiteral("symbol=NVDA&last=12.5&sma_divergence=-1"), QString() }));
}

TEST(JournalRecordTest, SymbolTextAndCapFromTheBlock)
{
    struct TCase {
        const char* Name;
        std::string Block;
        QString Symbol;
        std::size_t TextSize;
        // Stays 0 unless the text was cut; then it is the full length before the cut.
        std::int64_t OriginalLength;
    };
    const std::string longLine = "symbol=X&pad=" + std::string(JournalTextCap, 'p');
    // The symbol is percent-decoded, %44 being D, but the text is kept raw: 20 characters, not 18.
    // A list gives at most its first three symbols. For the long line the text stops at
    // JournalTextCap, while the original length is 13 more, the size of "symbol=X&pad=".
    const TCase cases[] = {
        { "one symbol", "QS\r\nsymbol=NV%44A&last=1", QStringLiteral("NVDA"), 20, 0 },
        { "a whole list keeps its first symbols", "QS\r\nsymbol0=A&last0=1&symbol1=B&symbol2=C&symbol3=D",
            QStringLiteral("A B C"), 47, 0 },
        { "no symbol", "QS\r\nlast=1", QString(), 6, 0 },
        { "no key/value line", "QS", QString(), 0, 0 },
        { "only the second line", "QS\r\nsymbol=A\r\nsymbol=B", QStringLiteral("A"), 8, 0 },
        { "a text beyond the cap", "QS\r\n" + longLine, QStringLiteral("X"), JournalTextCap,
            static_cast<std::int64_t>(longLine.size()) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJournalRecord record = MakeJournalRecord(Entry(c.Block));
        EXPECT_EQ(record.Symbol, c.Symbol);
        EXPECT_EQ(static_cast<std::size_t>(record.Text.size()), c.TextSize);
        EXPECT_EQ(record.OriginalLength, c.OriginalLength);
        EXPECT_EQ(record.WindowId, QStringLiteral("QS"));
        EXPECT_EQ(record.ReceivedMs, 1'700'000'000'000);
    }
}
