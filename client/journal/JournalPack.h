#pragma once

#include "JournalRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A chunk of the journal as stored: about a thousand records in one
// zlib-compressed blob, column by column (windows named once, time deltas,
// lengths, then the texts side by side), so that the writer pays per chunk
// and the file holds a few dozen bytes per alert.
class TJournalPackBuilder {
public:
    void Clear();
    // The window's index in this chunk; the same id and title give the same index.
    std::size_t AddWindow(const QString& id, const QString& title);
    // text: the key/value line as received, already cut to the cap.
    void AddAlert(std::size_t window, std::int64_t receivedMs, int utcOffsetSeconds, std::string_view text,
        std::int64_t originalLength);
    // A "not recorded" mark for the alerts left out from lostFromMs to receivedMs.
    void AddMark(
        std::int64_t receivedMs, int utcOffsetSeconds, std::int64_t lostFromMs, std::string_view text);
    // Takes a record as read back or generated (the symbol comes from its text).
    void AddRecord(const TJournalRecord& record);

    bool Empty() const { return m_records == 0; }
    std::int64_t Records() const { return m_records; }
    std::int64_t Marks() const { return m_marks; }
    // The time its records span, marks' runs of left-out alerts included.
    std::int64_t FirstMs() const { return m_firstMs; }
    std::int64_t LastMs() const { return m_lastMs; }
    // The windows' ids and the records' first symbols, case-folded, that the
    // chunk holds: its entries in the index.
    QStringList WindowIds() const;
    std::vector<QString> FoldedSymbols() const;
    const std::vector<std::pair<QString, QString>>& Windows() const { return m_windows; }

    // The chunk encoded and compressed.
    QByteArray Finish() const;

private:
    void Span(std::int64_t fromMs, std::int64_t toMs);

    std::vector<std::pair<QString, QString>> m_windows;
    std::string m_head; // per record: kind, window, time delta, offset, lengths
    std::string m_texts;
    std::set<std::string> m_symbols; // as received, decoded
    std::int64_t m_records = 0;
    std::int64_t m_marks = 0;
    std::int64_t m_firstMs = 0;
    std::int64_t m_lastMs = 0;
    std::int64_t m_previousMs = 0;
    mutable std::string m_plain; // Finish's buffer, kept from chunk to chunk
};

// A stored chunk uncompressed (empty when damaged), and its records, oldest
// first, with their ids (chunkId << 16 | position); false when damaged.
QByteArray UncompressJournalChunk(const QByteArray& blob);
bool UnpackJournalChunk(const QByteArray& plain, std::int64_t chunkId, std::vector<TJournalRecord>* records);

// A record's id from its chunk's and its position in it, and back.
inline constexpr int JournalChunkIdBits = 16;
inline std::int64_t JournalRecordId(std::int64_t chunkId, std::int64_t position)
{
    return (chunkId << JournalChunkIdBits) | position;
}
inline std::int64_t JournalChunkOfRecord(std::int64_t recordId)
{
    return recordId >> JournalChunkIdBits;
}
