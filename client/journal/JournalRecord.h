#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest key/value text kept per alert; a longer text is cut there and
// the record notes its original length.
inline constexpr std::size_t JournalTextCap = 64 * 1024;

// An alert as the alert path hands it over: views of what the window has,
// copied once when the alert is queued; nothing is parsed or converted there.
struct TJournalEntry {
    std::int64_t ReceivedMs = 0; // wall clock, milliseconds since the epoch (UTC)
    std::string_view WindowId;
    QStringView Title;
    std::string_view Block; // category line, CR LF, key/value line
    // The local zone's offset then, taken on the alert path: the local time is
    // not asked for on the writer's thread, where the Windows build's runtime
    // failed at the thread's end once it had been.
    int UtcOffsetSeconds = 0;
};

enum class TJournalRecordKind : int {
    Alert = 0,
    // "N alerts not recorded between … and …": the writer fell behind.
    NotRecorded = 1,
};

// One record of the journal as stored and read back.
struct TJournalRecord {
    std::int64_t Id = 0;
    std::int64_t ReceivedMs = 0;
    int UtcOffsetSeconds = 0; // the local zone's offset when the alert came
    TJournalRecordKind Kind = TJournalRecordKind::Alert;
    QString WindowId;
    QString Title;
    QString Symbol; // "symbol", or the first symbols of a whole-list alert
    QByteArray Text; // the key/value line as received, at most JournalTextCap bytes
    std::int64_t OriginalLength = 0; // the text's length before the cap; 0 when not cut
    std::int64_t LostFromMs = 0; // a mark: when the first alert left out came
};

// The record of one delivered alert: the symbol from "symbol" or, for a whole
// list, "symbol0", "symbol1", … (the first few, blank-separated), and the text
// cut to the cap.
TJournalRecord MakeJournalRecord(const TJournalEntry& entry);

// The key/value line of an alert block, whole (a record keeps it up to the cap).
std::string_view JournalKeyValueLine(std::string_view block);
// The first symbol of an alert's text, decoded: "symbol", or the first of a
// whole list's "symbol0" … (what the index of symbols holds).
std::string JournalFirstSymbol(std::string_view text);
// The record's symbol: "symbol", or the first symbols of a whole list, blank-separated.
QString JournalSymbolOf(std::string_view text);

// The record that stands for alerts the writer could not keep up with.
// The times come with the zone offsets of the first and last alert left out.
TJournalRecord MakeNotRecordedMark(std::uint64_t count, std::int64_t firstMs, int firstOffsetSeconds,
    std::int64_t lastMs, int lastOffsetSeconds);

// The time as ISO 8601 with milliseconds and the record's zone offset.
QString JournalTimeText(std::int64_t receivedMs, int utcOffsetSeconds);

// The alert's fields decoded, in the order received: (key, value) pairs.
std::vector<std::pair<std::string, std::string>> JournalFields(std::string_view text);

// The decoded fields other than the symbols, "key=value" separated by two
// blanks, at most maxCharacters long: the "main values" of a record.
QString JournalMainValues(const TJournalRecord& record, qsizetype maxCharacters = 300);

// What a search and an export select. Empty parts select everything.
struct TJournalFilter {
    QString SymbolPrefix; // case-blind
    QString WindowId; // exact
    std::optional<std::int64_t> FromMs; // inclusive
    std::optional<std::int64_t> ToMs; // exclusive
    QString Text; // anywhere in the alert's text, case-blind for ASCII letters
};
