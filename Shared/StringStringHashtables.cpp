#include "StringStringHashtables.h"

#include "Errors.h"

#include <cstdint>
#include <limits>

namespace {

using TEntry = tHashTable::TEntry;

// The arrays of tables that have gone, kept for the next table of the same
// thread: one table is built and dropped per alert, and taking its storage from
// here instead of the allocator is a good part of that alert's cost. Only
// storage is reused; a table behaves exactly as a freshly allocated one.
class TRecycler {
public:
    void TakeStorage(std::vector<TEntry>& entries, std::string& text, std::vector<std::uint32_t>& buckets);
    void GiveStorage(std::vector<TEntry>&& entries, std::string&& text, std::vector<std::uint32_t>&& buckets);
    // Where a growing table keeps its old buckets while it relinks their
    // entries; the two arrays trade places at every growth.
    std::vector<std::uint32_t>& SpareBuckets() { return m_spareBuckets; }
    void TrimSpareBuckets();

private:
    // Enough for the largest usual alerts; anything larger goes back to the
    // allocator at once, so that one huge alert does not keep its storage.
    static constexpr std::size_t MaxKeptEntries = 2048;
    static constexpr std::size_t MaxKeptTextCapacity = 64 * 1024;
    static constexpr std::size_t MaxKeptBucketCount = 4096;

    std::vector<TEntry> m_entries;
    std::string m_text;
    std::vector<std::uint32_t> m_buckets;
    std::vector<std::uint32_t> m_spareBuckets;
};

void TRecycler::TakeStorage(std::vector<TEntry>& entries, std::string& text, std::vector<std::uint32_t>& buckets)
{
    entries.swap(m_entries);
    text.swap(m_text);
    buckets.swap(m_buckets);
}

void TRecycler::GiveStorage(
    std::vector<TEntry>&& entries, std::string&& text, std::vector<std::uint32_t>&& buckets)
{
    // The larger of what is kept and what comes back stays.
    if (entries.capacity() <= MaxKeptEntries && entries.capacity() > m_entries.capacity()) {
        entries.clear();
        m_entries.swap(entries);
    }
    if (text.capacity() <= MaxKeptTextCapacity && text.capacity() > m_text.capacity()) {
        text.clear();
        m_text.swap(text);
    }
    if (buckets.capacity() <= MaxKeptBucketCount && buckets.capacity() > m_buckets.capacity()) {
        buckets.clear();
        m_buckets.swap(buckets);
    }
}

void TRecycler::TrimSpareBuckets()
{
    if (m_spareBuckets.capacity() > MaxKeptBucketCount)
        std::vector<std::uint32_t>().swap(m_spareBuckets);
}

// Set once the thread's recycler is destroyed: a table destroyed later in the
// same thread's exit frees its storage directly. Trivially destructible, so it
// can still be read then.
thread_local bool RecyclerGone = false;

struct TRecyclerHolder {
    TRecycler Recycler;
    ~TRecyclerHolder() { RecyclerGone = true; }
};

thread_local TRecyclerHolder Holder;

} // namespace

std::uint32_t StringHash(std::string_view text)
{
    // Four bytes at a time, little end first, as if the text were followed by
    // one zero byte; then the bytes after the last whole word one at a time.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    const std::size_t wholeWords = length / 4;
    std::uint32_t hash = 0;
    std::size_t k = 0;
    for (; k < wholeWords; ++k) {
        const unsigned char* word = bytes + 4 * k;
        hash = hash * 9u + static_cast<std::uint32_t>(k);
        hash ^= std::uint32_t { word[0] } | std::uint32_t { word[1] } << 8 | std::uint32_t { word[2] } << 16
            | std::uint32_t { word[3] } << 24;
    }
    if (length % 4 == 3) {
        // The last word ends with the zero byte.
        const unsigned char* word = bytes + 4 * k;
        hash = hash * 9u + static_cast<std::uint32_t>(k);
        hash ^= std::uint32_t { word[0] } | std::uint32_t { word[1] } << 8 | std::uint32_t { word[2] } << 16;
        return hash;
    }
    for (std::size_t offset = 4 * k; offset < length; ++offset)
        hash = hash * 33u + bytes[offset];
    return hash;
}

bool KeysEqual(std::string_view a, std::string_view b)
{
    return a == b;
}

bool ValuesEqual(std::string_view a, std::string_view b)
{
    return a == b;
}

tHashTable::tHashTable(int bucketCount)
{
    Assert(bucketCount >= 0);
    if (!RecyclerGone)
        Holder.Recycler.TakeStorage(m_entries, m_text, m_buckets);
    ResetBuckets(static_cast<std::size_t>(bucketCount));
}

tHashTable::~tHashTable()
{
    if (!RecyclerGone)
        Holder.Recycler.GiveStorage(std::move(m_entries), std::move(m_text), std::move(m_buckets));
}

void tHashTable::ResetBuckets(std::size_t count)
{
    m_buckets.assign(count, 0);
    m_remainderFactor = BucketRemainderFactor(static_cast<std::uint32_t>(count));
}

std::string_view tHashTable::KeyOf(const TEntry& entry) const
{
    return std::string_view(m_text.data() + entry.KeyStart, entry.KeySize);
}

std::string_view tHashTable::ValueOf(const TEntry& entry) const
{
    return std::string_view(m_text.data() + entry.KeyStart + entry.KeySize, entry.ValueSize);
}

void tHashTable::CompactTextIfMostlyDropped(std::size_t incoming)
{
    constexpr std::size_t SmallText = 4096;
    if (m_droppedText <= SmallText || m_droppedText * 2 <= m_text.size())
        return;
    std::string live;
    live.reserve(m_text.size() - m_droppedText + incoming);
    // Walking the chains reaches exactly the live entries.
    for (std::uint32_t link : m_buckets) {
        for (; link != 0; link = m_entries[link - 1].Next) {
            TEntry& entry = m_entries[link - 1];
            const auto start = static_cast<std::uint32_t>(live.size());
            live.append(m_text, entry.KeyStart, std::size_t { entry.KeySize } + entry.ValueSize);
            entry.KeyStart = start;
        }
    }
    m_text.swap(live);
    m_droppedText = 0;
}

void tHashTable::PlaceText(TEntry& entry, std::string_view key, std::string_view value)
{
    CompactTextIfMostlyDropped(key.size() + value.size());
    // Offsets are 32 bits; no alert comes near that.
    Assert(m_text.size() + key.size() + value.size() <= std::numeric_limits<std::uint32_t>::max());
    entry.KeyStart = static_cast<std::uint32_t>(m_text.size());
    entry.KeySize = static_cast<std::uint32_t>(key.size());
    entry.ValueSize = static_cast<std::uint32_t>(value.size());
    m_text.append(key);
    m_text.append(value);
}

void tHashTable::SetValue(std::uint32_t link, std::string_view value)
{
    TEntry& entry = m_entries[link - 1];
    if (value.size() <= entry.ValueSize) {
        // In place; the tail of the old value is dropped.
        m_text.replace(entry.KeyStart + entry.KeySize, value.size(), value);
        m_droppedText += entry.ValueSize - value.size();
        entry.ValueSize = static_cast<std::uint32_t>(value.size());
        return;
    }
    m_droppedText += std::size_t { entry.KeySize } + entry.ValueSize;
    // The key moves along with its value; a copy, as compacting may move it.
    const std::string key(KeyOf(entry));
    PlaceText(entry, key, value);
}

std::uint32_t tHashTable::FindEntry(std::string_view key, std::uint32_t hash) const
{
    if (m_buckets.empty())
        return 0;
    for (std::uint32_t link = m_buckets[BucketOf(hash)]; link != 0; link = m_entries[link - 1].Next) {
        const TEntry& entry = m_entries[link - 1];
        if (entry.Hash == hash && KeysEqual(KeyOf(entry), key))
            return link;
    }
    return 0;
}

void tHashTable::Resize(int bucketCount)
{
    // With no buckets left the entries would have nowhere to go.
    Assert(bucketCount > 0 || (bucketCount == 0 && m_entryCount == 0));
    std::vector<std::uint32_t> ownSpare;
    std::vector<std::uint32_t>& old = RecyclerGone ? ownSpare : Holder.Recycler.SpareBuckets();
    old.swap(m_buckets);
    ResetBuckets(static_cast<std::size_t>(bucketCount));
    ++m_version;
    for (std::uint32_t link : old) {
        while (link != 0) {
            TEntry& entry = m_entries[link - 1];
            const std::uint32_t next = entry.Next;
            std::uint32_t& head = m_buckets[BucketOf(entry.Hash)];
            entry.Next = head;
            head = link;
            link = next;
        }
    }
    if (!RecyclerGone)
        Holder.Recycler.TrimSpareBuckets();
}

void tHashTable::Reserve(std::size_t entries, std::size_t textBytes)
{
    m_entries.reserve(entries);
    m_text.reserve(textBytes);
}

void tHashTable::Grow()
{
    Resize(BucketCount() * 3 / 2 + 3);
}

void tHashTable::Store(std::string_view key, std::string_view value)
{
    Put(key, value);
}

std::unique_ptr<tMapIterator> tHashTable::GetIterator()
{
    return std::make_unique<tHashTableIterator>(*this);
}

bool tHashTable::ContainsKey(std::string_view key) const
{
    return FindEntry(key, StringHash(key)) != 0;
}

bool tHashTable::ContainsValue(std::string_view value) const
{
    for (std::uint32_t link : m_buckets) {
        for (; link != 0; link = m_entries[link - 1].Next) {
            if (ValuesEqual(ValueOf(m_entries[link - 1]), value))
                return true;
        }
    }
    return false;
}

std::string_view tHashTable::Get(std::string_view key) const
{
    const std::uint32_t link = FindEntry(key, StringHash(key));
    return link != 0 ? ValueOf(m_entries[link - 1]) : std::string_view();
}

bool tHashTable::Put(std::string_view key, std::string_view value)
{
    // Texts read from this very table would move while they are appended.
    const auto inText = [this](std::string_view text) {
        return !text.empty() && text.data() >= m_text.data() && text.data() < m_text.data() + m_text.size();
    };
    if (inText(key) || inText(value))
        return Put(std::string(key), std::string(value));
    // The hash is computed once and serves both the lookup and the link.
    const std::uint32_t hash = StringHash(key);
    if (const std::uint32_t link = FindEntry(key, hash); link != 0) {
        SetValue(link, value);
        return false;
    }
    ++m_version;
    ++m_entryCount;
    if (static_cast<std::int64_t>(BucketCount()) * 3 < static_cast<std::int64_t>(m_entryCount) * 4)
        Grow();
    std::uint32_t link = m_freeEntries;
    if (link != 0) {
        m_freeEntries = m_entries[link - 1].Next;
    } else {
        Assert(m_entries.size() < std::numeric_limits<std::uint32_t>::max());
        m_entries.push_back(TEntry {});
        link = static_cast<std::uint32_t>(m_entries.size());
    }
    TEntry& entry = m_entries[link - 1];
    PlaceText(entry, key, value);
    entry.Hash = hash;
    std::uint32_t& head = m_buckets[BucketOf(hash)];
    entry.Next = head;
    head = link;
    return true;
}

std::string tHashTable::Remove(std::string_view key)
{
    if (m_buckets.empty())
        return {};
    const std::uint32_t hash = StringHash(key);
    std::uint32_t* previous = &m_buckets[BucketOf(hash)];
    for (std::uint32_t link = *previous; link != 0; link = m_entries[link - 1].Next) {
        TEntry& entry = m_entries[link - 1];
        if (entry.Hash != hash || !KeysEqual(KeyOf(entry), key)) {
            previous = &entry.Next;
            continue;
        }
        ++m_version;
        *previous = entry.Next;
        --m_entryCount;
        std::string value(ValueOf(entry));
        m_droppedText += std::size_t { entry.KeySize } + entry.ValueSize;
        entry.Next = m_freeEntries;
        m_freeEntries = link;
        return value;
    }
    return {};
}

int tHashTable::Count() const
{
    return m_entryCount;
}

void tHashTable::Clear()
{
    std::fill(m_buckets.begin(), m_buckets.end(), 0);
    m_entries.clear();
    m_text.clear();
    m_freeEntries = 0;
    m_droppedText = 0;
    m_entryCount = 0;
    ++m_version;
}

tHashTableIterator::tHashTableIterator(tHashTable& table)
    : m_expectedVersion(table.m_version)
    , m_table(table)
{
    if (table.Count() > 0) {
        for (std::size_t i = 0; i < table.m_buckets.size(); ++i) {
            if (table.m_buckets[i] != 0) {
                m_current = table.m_buckets[i];
                m_bucketIndex = static_cast<int>(i);
                break;
            }
        }
    }
}

void tHashTableIterator::CheckValid() const
{
    if (!IsValid())
        throw Exception("Iterator no longer valid");
}

void tHashTableIterator::StepForward()
{
    m_current = Current().Next;
    if (m_current != 0)
        return;
    const auto& buckets = m_table.m_buckets;
    for (std::size_t i = static_cast<std::size_t>(m_bucketIndex) + 1; i < buckets.size(); ++i) {
        if (buckets[i] != 0) {
            m_current = buckets[i];
            m_bucketIndex = static_cast<int>(i);
            return;
        }
    }
}

void tHashTableIterator::Next()
{
    CheckValid();
    if (m_currentRemoved) {
        m_currentRemoved = false;
        return;
    }
    if (m_current != 0 && m_position < m_table.Count()) {
        StepForward();
        if (m_current != 0)
            ++m_position;
    }
}

void tHashTableIterator::RemoveCurrent()
{
    CheckValid();
    if (m_currentRemoved || m_current == 0)
        return;
    const std::string key(m_table.KeyOf(Current()));
    if (m_position < m_table.Count())
        StepForward();
    m_table.Remove(key);
    m_currentRemoved = true;
    m_expectedVersion = m_table.m_version;
}

bool tHashTableIterator::HasNext() const
{
    CheckValid();
    if (m_position < m_table.Count() - 1)
        return true;
    return m_currentRemoved && m_position < m_table.Count();
}

std::string tHashTableIterator::Key() const
{
    CheckValid();
    return m_currentRemoved || m_current == 0 ? std::string() : std::string(m_table.KeyOf(Current()));
}

std::string tHashTableIterator::Value() const
{
    CheckValid();
    return m_currentRemoved || m_current == 0 ? std::string() : std::string(m_table.ValueOf(Current()));
}

bool tHashTableIterator::IsEntryValid() const
{
    CheckValid();
    return m_current != 0 && m_position < m_table.Count() && !m_currentRemoved;
}

void tHashTableIterator::SetValue(const std::string& value)
{
    CheckValid();
    if (!IsEntryValid())
        throw Exception("The entry is not valid");
    m_table.SetValue(m_current, value);
}

bool tHashTableIterator::IsValid() const
{
    return m_table.m_version == m_expectedVersion;
}
