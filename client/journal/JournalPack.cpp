/*
 * Packs journal records into one compressed chunk and unpacks them again. The builder collects
 * three streams: a table of windows, a head with the numbers of each record, and the texts joined
 * without separators. Finish writes them in that order behind a version byte and compresses the
 * whole. Unpacking walks head and texts side by side, taking each text's length from the head, so
 * both sides must handle the fields in exactly the same order. Times are stored as differences
 * from the previous record, so a record can be read only after those before it.
 */
#include "JournalPack.h"

#include "SystemText.h"

#include <algorithm>

namespace {

// First byte of the plain chunk; UnpackJournalChunk refuses any other value.
constexpr char FormatVersion = 1;
// zlib's level: the fastest already takes a chunk of alerts to a few dozen
// bytes each, and the writer's thread is what a trader's machine pays.
constexpr int CompressionLevel = 1;

// Seven bits per byte, lowest first, with the top bit set on each byte but the last: 300 becomes
// AC 02.
void PutVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
void PutSigned(std::string& out, std::int64_t value)
{
    PutVarint(out, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

// The length counts UTF-8 bytes, not characters.
void PutText(std::string& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    PutVarint(out, static_cast<std::uint64_t>(utf8.size()));
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Reads what the Put functions wrote; any read past the end marks the reader failed.
class TReader {
public:
    explicit TReader(std::string_view data)
        : m_data(data)
    { }
    bool Failed() const { return m_failed; }
    std::uint64_t Varint()
    {
        std::uint64_t value = 0;
        // Ten bytes are enough for 64 bits; a number that still continues after the tenth fails.
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_data.empty())
                return Fail();
            const auto byte = static_cast<unsigned char>(m_data.front());
            m_data.remove_prefix(1);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        return Fail();
    }
    // Undoes PutSigned: 3 gives 1 ^ -1, which is -2.
    std::int64_t Signed()
    {
        const std::uint64_t value = Varint();
        return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
    }
    // The view returned points into the data given to the reader and is valid only as long as that
    // data.
    std::string_view Bytes(std::uint64_t size)
    {
        if (size > m_data.size()) {
            Fail();
            return {};
        }
        const std::string_view bytes = m_data.substr(0, size);
        m_data.remove_prefix(size);
        return bytes;
    }
    QString Text()
    {
        const std::string_view bytes = Bytes(Varint());
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

private:
    // Failure sticks, and the rest of the data is dropped, so later reads give zero or empty
    // values and a caller may test Failed once after several reads.
    std::uint64_t Fail()
    {
        m_failed = true;
        m_data = {};
        return 0;
    }
    std::string_view m_data;
    bool m_failed = false;
};

} // namespace

void TJournalPackBuilder::Clear()
{
    m_windows.clear();
    m_head.clear();
    m_texts.clear();
    m_symbols.clear();
    // m_previousMs must return to 0, since unpacking also starts there: a chunk's first difference
    // is the full time.
    m_records = m_marks = m_firstMs = m_lastMs = m_previousMs = 0;
}

// Returns the index an alert stores in place of its window. A known id with a new title gets an
// entry of its own, so earlier alerts keep the title they came with.
std::size_t TJournalPackBuilder::AddWindow(const QString& id, const QString& title)
{
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].first == id && m_windows[i].second == title)
            return i;
    }
    m_windows.emplace_back(id, title);
    return m_windows.size() - 1;
}

// window must be an index AddWindow returned since the last Clear.
void TJournalPackBuilder::AddAlert(std::size_t window, std::int64_t receivedMs, int utcOffsetSeconds,
    std::string_view text, std::int64_t originalLength)
{
    Span(receivedMs, receivedMs);
    m_head += '\0';
    PutVarint(m_head, window);
    // Times 1000, 1250, 1240 are stored as 1000, 250, -10; the exchange also remembers this time
    // for the next record.
    PutSigned(m_head, receivedMs - std::exchange(m_previousMs, receivedMs));
    PutSigned(m_head, utcOffsetSeconds);
    PutVarint(m_head, text.size());
    PutVarint(m_head, static_cast<std::uint64_t>(originalLength));
    m_texts.append(text);
    std::string symbol = JournalFirstSymbol(text);
    if (!symbol.empty())
        m_symbols.insert(std::move(symbol));
}

void TJournalPackBuilder::AddMark(
    std::int64_t receivedMs, int utcOffsetSeconds, std::int64_t lostFromMs, std::string_view text)
{
    Span(lostFromMs, receivedMs);
    ++m_marks;
    m_head += '\1';
    PutSigned(m_head, receivedMs - std::exchange(m_previousMs, receivedMs));
    PutSigned(m_head, utcOffsetSeconds);
    // Stored as a distance back from the mark: received at 5000 and lost from 3000 gives 2000.
    PutSigned(m_head, receivedMs - lostFromMs);
    PutVarint(m_head, text.size());
    m_texts.append(text);
}

// Takes a whole record, such as an unpacked one. Its Symbol is not used, because AddAlert finds
// the symbol in the text again.
void TJournalPackBuilder::AddRecord(const TJournalRecord& record)
{
    const std::string_view text(record.Text.constData(), static_cast<std::size_t>(record.Text.size()));
    if (record.Kind == TJournalRecordKind::NotRecorded) {
        AddMark(record.ReceivedMs, record.UtcOffsetSeconds, record.LostFromMs, text);
        return;
    }
    AddAlert(AddWindow(record.WindowId, record.Title), record.ReceivedMs, record.UtcOffsetSeconds, text,
        record.OriginalLength);
}

// Must run once per record, as m_records at 0 is what tells the first. A record at 1000 and then a
// mark from 900 to 950 give the range 900 to 1000.
void TJournalPackBuilder::Span(std::int64_t fromMs, std::int64_t toMs)
{
    // The wall clock may step back: the chunk's range is what its records span.
    m_firstMs = m_records == 0 ? fromMs : std::min(m_firstMs, fromMs);
    m_lastMs = m_records == 0 ? toMs : std::max(m_lastMs, toMs);
    ++m_records;
}

QStringList TJournalPackBuilder::WindowIds() const
{
    QStringList ids;
    for (const auto& window : m_windows) {
        if (!ids.contains(window.first))
            ids << window.first;
    }
    return ids;
}

std::vector<QString> TJournalPackBuilder::FoldedSymbols() const
{
    std::vector<QString> folded;
    for (const std::string& symbol : m_symbols)
        folded.push_back(FromSystemText(symbol).toCaseFolded());
    // Folding can make different symbols equal, as "abc" and "ABC", and std::unique removes only
    // neighbours, so the sort comes first.
    std::sort(folded.begin(), folded.end());
    folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
    return folded;
}

// Leaves the collected records as they are, but builds the result in the shared m_plain, so two
// threads must not call it on one builder at once.
QByteArray TJournalPackBuilder::Finish() const
{
    std::string& plain = m_plain;
    plain.clear();
    plain += FormatVersion;
    PutVarint(plain, m_windows.size());
    for (const auto& [id, title] : m_windows) {
        PutText(plain, id);
        PutText(plain, title);
    }
    PutVarint(plain, static_cast<std::uint64_t>(m_records));
    // The head's length tells the reader where the texts begin.
    PutVarint(plain, m_head.size());
    plain += m_head;
    plain += m_texts;
    return qCompress(
        reinterpret_cast<const uchar*>(plain.data()), static_cast<qsizetype>(plain.size()), CompressionLevel);
}

// qUncompress gives an empty array for damaged data, which UnpackJournalChunk then refuses at the
// version byte.
QByteArray UncompressJournalChunk(const QByteArray& blob)
{
    return qUncompress(blob);
}

// Appends to records. When it returns false, the records read before the failure are still in
// there.
bool UnpackJournalChunk(const QByteArray& plain, std::int64_t chunkId, std::vector<TJournalRecord>* records)
{
    TReader reader(std::string_view(plain.constData(), static_cast<std::size_t>(plain.size())));
    if (reader.Bytes(1) != std::string_view(&FormatVersion, 1))
        return false;
    std::vector<std::pair<QString, QString>> windows(reader.Varint());
    if (windows.size() > static_cast<std::size_t>(plain.size()))
        return false;
    for (auto& [id, title] : windows) {
        id = reader.Text();
        title = reader.Text();
    }
    const std::uint64_t count = reader.Varint();
    // After this, head reads the numbers while reader stands at the first text.
    TReader head(reader.Bytes(reader.Varint()));
    // A record's position has to fit into the low bits of its Id, which limits the count.
    if (reader.Failed() || count > static_cast<std::uint64_t>(1) << JournalChunkIdBits)
        return false;
    std::int64_t previousMs = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        TJournalRecord record;
        record.Id = JournalRecordId(chunkId, static_cast<std::int64_t>(i));
        const std::string_view kind = head.Bytes(1);
        if (head.Failed())
            return false;
        if (kind[0] == '\1') {
            record.Kind = TJournalRecordKind::NotRecorded;
            record.ReceivedMs = previousMs += head.Signed();
            record.UtcOffsetSeconds = static_cast<int>(head.Signed());
            record.LostFromMs = record.ReceivedMs - head.Signed();
            const std::string_view text = reader.Bytes(head.Varint());
            record.Text = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        } else {
            const std::uint64_t window = head.Varint();
            if (window >= windows.size())
                return false;
            record.WindowId = windows[window].first;
            record.Title = windows[window].second;
            record.ReceivedMs = previousMs += head.Signed();
            record.UtcOffsetSeconds = static_cast<int>(head.Signed());
            const std::string_view text = reader.Bytes(head.Varint());
            // The original length follows the text's length in the head, as AddAlert wrote them.
            record.OriginalLength = static_cast<std::int64_t>(head.Varint());
            record.Text = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
            // The symbol is not stored in the chunk but derived from the text.
            record.Symbol = JournalSymbolOf(text);
        }
        if (head.Failed() || reader.Failed())
            return false;
        records->push_back(std::move(record));
    }
    return true;
}
