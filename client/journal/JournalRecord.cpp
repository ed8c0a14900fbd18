/*
 * Turns the text of an alert into a journal record, and a record's text into what is shown.
 * KeyValueLine cuts the line out of the alert block, ForEachRawField splits it into views of key
 * and value, and only then are the parts percent-decoded, so that an encoded "&" or "=" cannot
 * split a field. MakeJournalRecord and MakeNotRecordedMark build the two kinds of record, and
 * JournalMainValues tells them apart again by Kind. Nothing is kept between calls.
 */
#include "JournalRecord.h"

#include "SystemText.h"
#include "UrlEncode.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace {

// How many symbols of a whole-list alert the record's symbol names.
constexpr int ListSymbolsKept = 3;

// "News\r\na=1&b=2\r\nmore" gives "a=1&b=2". The result is a view into block and lasts no longer
// than it.
std::string_view KeyValueLine(std::string_view block)
{
    const std::size_t categoryEnd = block.find("\r\n");
    if (categoryEnd == std::string_view::npos)
        return {};
    const std::string_view rest = block.substr(categoryEnd + 2);
    // Without a second CR LF, find returns npos and substr takes all that is left.
    return rest.substr(0, rest.find("\r\n"));
}

// Expects a decoded key. "symbol" itself passes, since all_of is true for no characters, as does
// "symbol12", but "symbolName" does not.
bool IsSymbolKey(std::string_view key)
{
    if (!key.starts_with("symbol"))
        return false;
    const std::string_view number = key.substr(6);
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Calls visit(key, value) with each "key=value" of the text as received,
// still percent-encoded; a pair without "=" has an empty value.
template <typename TVisit> void ForEachRawField(std::string_view text, TVisit&& visit)
{
    while (!text.empty()) {
        const std::size_t end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        const std::size_t equals = pair.find('=');
        // Empty pairs, as in "a=1&&b=2", are skipped. Only the first "=" separates, so "a=b=c"
        // gives the key "a" and the value "b=c".
        if (!pair.empty())
            visit(pair.substr(0, equals),
                equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

std::vector<std::pair<std::string, std::string>> JournalFields(std::string_view text)
{
    // A list of pairs and not a map, so that repeated keys and their order survive.
    std::vector<std::pair<std::string, std::string>> fields;
    ForEachRawField(text, [&](std::string_view key, std::string_view value) {
        fields.emplace_back(PercentDecode(key), PercentDecode(value));
    });
    return fields;
}

std::string_view JournalKeyValueLine(std::string_view block)
{
    return KeyValueLine(block);
}

namespace {

// The "symbol" value and the first list symbols, decoded.
void DecodeSymbols(std::string_view text, std::string& single, std::string (&listed)[ListSymbolsKept])
{
    std::string keyBuffer;
    ForEachRawField(text, [&](std::string_view rawKey, std::string_view rawValue) {
        // Only the symbols are decoded: the writer does this for every alert.
        const std::string_view key = PercentDecode(rawKey, keyBuffer);
        // A length of 7 means one digit after "symbol": "symbol2" is taken, "symbol3" fails the
        // limit and "symbol10" the length. ListSymbolsKept therefore cannot usefully go above 10.
        // If a key is repeated, its last value wins.
        if (key == "symbol")
            single = PercentDecode(rawValue);
        else if (IsSymbolKey(key) && key.size() == 7 && key[6] - '0' < ListSymbolsKept)
            listed[key[6] - '0'] = PercentDecode(rawValue);
    });
}

} // namespace

std::string JournalFirstSymbol(std::string_view text)
{
    std::string single;
    std::string listed[ListSymbolsKept];
    DecodeSymbols(text, single, listed);
    for (std::string& symbol : listed) {
        // The first non-empty one stays: with "symbol0" empty and "symbol1=ABC" the result is
        // "ABC". It is empty when "symbol" and the first three list symbols all are.
        if (single.empty())
            single = std::move(symbol);
    }
    return single;
}

QString JournalSymbolOf(std::string_view text)
{
    std::string single;
    std::string listed[ListSymbolsKept];
    DecodeSymbols(text, single, listed);
    // A non-empty "symbol" wins over the list. Otherwise "symbol0=A&symbol1=&symbol2=C" gives "A
    // C", with no double blank for the gap.
    if (single.empty()) {
        for (const std::string& symbol : listed) {
            if (symbol.empty())
                continue;
            if (!single.empty())
                single += ' ';
            single += symbol;
        }
    }
    return FromSystemText(single);
}

TJournalRecord MakeJournalRecord(const TJournalEntry& entry)
{
    TJournalRecord record;
    record.ReceivedMs = entry.ReceivedMs;
    record.UtcOffsetSeconds = entry.UtcOffsetSeconds;
    record.WindowId = FromSystemText(entry.WindowId);
    record.Title = entry.Title.toString();

    const std::string_view line = KeyValueLine(entry.Block);
    // The cut goes by bytes and can fall inside a field. A line of 70000 bytes keeps 65536 and
    // notes 70000 as OriginalLength; one of exactly 65536 leaves it 0.
    const std::string_view kept = line.substr(0, JournalTextCap);
    record.Text = QByteArray(kept.data(), static_cast<qsizetype>(kept.size()));
    if (kept.size() < line.size())
        record.OriginalLength = static_cast<std::int64_t>(line.size());
    // Taken from the kept text, so that it agrees with what can be worked out from the stored
    // record later.
    record.Symbol = JournalSymbolOf(kept);
    return record;
}

// The mark is dated by the last alert lost, with the first one in LostFromMs. Window, title and
// symbol stay empty.
TJournalRecord MakeNotRecordedMark(std::uint64_t count, std::int64_t firstMs, int firstOffsetSeconds,
    std::int64_t lastMs, int lastOffsetSeconds)
{
    TJournalRecord record;
    record.Kind = TJournalRecordKind::NotRecorded;
    record.ReceivedMs = lastMs;
    record.UtcOffsetSeconds = lastOffsetSeconds;
    record.LostFromMs = firstMs;
    const QString text
        = QStringLiteral("%1 alerts not recorded between %2 and %3")
              .arg(count)
              .arg(JournalTimeText(firstMs, firstOffsetSeconds), JournalTimeText(lastMs, lastOffsetSeconds));
    record.Text = text.toUtf8();
    return record;
}

QString JournalTimeText(std::int64_t receivedMs, int utcOffsetSeconds)
{
    // The stored offset is used, not the reader's zone: 0 ms with 7200 seconds gives
    // 1970-01-01T02:00:00.000+02:00.
    return QDateTime::fromMSecsSinceEpoch(receivedMs, QTimeZone(utcOffsetSeconds))
        .toString(Qt::ISODateWithMs);
}

QString JournalMainValues(const TJournalRecord& record, qsizetype maxCharacters)
{
    // A mark holds a UTF-8 sentence written by MakeNotRecordedMark, not key/value pairs in the
    // system's encoding.
    if (record.Kind == TJournalRecordKind::NotRecorded)
        return QString::fromUtf8(record.Text).left(maxCharacters);
    QString values;
    const std::string_view text(record.Text.constData(), static_cast<std::size_t>(record.Text.size()));
    for (const auto& [key, value] : JournalFields(text)) {
        if (IsSymbolKey(key))
            continue;
        if (!values.isEmpty())
            values += QStringLiteral("  ");
        // Key and value are each limited too, so that one huge value is not converted whole for a
        // short display.
        values += FromSystemTextPrefix(key, maxCharacters) + QLatin1Char('=')
            + FromSystemTextPrefix(value, maxCharacters);
        if (values.size() >= maxCharacters)
            return values.left(maxCharacters);
    }
    return values;
}
