#pragma once

#include "JournalRecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An alert that owns its text, for tests that make alerts in one place and
// hand them over in another; it hands itself over as the alert path does.
struct TOwnedJournalEntry {
    std::int64_t ReceivedMs = 0;
    std::string WindowId;
    QString Title;
    std::string Block;
    int UtcOffsetSeconds = 0;
    operator TJournalEntry() const { return { ReceivedMs, WindowId, Title, Block, UtcOffsetSeconds }; }
};

// The generated alert number index: window "W" + index % 4 (titled "Window "
// + the same digit), one of eight symbols in turn (NVDA, nvax, AAPL, AMD, MSFT,
// ANVX, IBM, TSLA), received at firstMs + index * stepMs, with a key/value text
// holding the symbol, a price and "note=new%20high" for every tenth.
TJournalRecord GeneratedJournalRecord(std::int64_t index, std::int64_t firstMs, std::int64_t stepMs);

// Writes count generated records (or, with make, the records it returns for
// each index) into the journal at path, in batches of chunks of chunkRecords
// records each; false when that failed.
bool FillJournal(const QString& path, std::int64_t count, std::int64_t firstMs, std::int64_t stepMs,
    const std::function<TJournalRecord(std::int64_t index)>& make = {}, std::size_t chunkRecords = 1000);

// Makes a journal file as the first version of the program made it: one row
// per record in table "alerts" with its two indexes, PRAGMA user_version 0.
bool MakeFirstFormatJournal(const QString& path, const std::vector<TJournalRecord>& records);
