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
    void TakeStorage(std::vector<TEntry>& entries, std::string& text);
    void GiveStorage(std::vector<TEntry>&& entries, std::string&& text);
    // An array of count empty buckets.
    std::vector<std::uint32_t> NewBuckets(std::size_t count);
    void FreeBuckets(std::vector<std::uint32_t>&& buckets);

private:
    // Enough for the largest usual alerts; anything larger goes back to the
    // allocator at once, so that one huge alert does not keep its storage.
    static constexpr std::size_t MaxKeptEntries = 2048;
    static constexpr std::size_t MaxKeptTextCapacity = 64 * 1024;
    static constexpr std::size_t MaxBucketArrays = 8;
    static constexpr std::size_t MaxKeptBucketCount = 4096;

    std::vector<TEntry> m_entries;
    std::string m_text;
    std::vector<std::vector<std::uint32_t>> m_freeBuckets;
};

void TRecycler::TakeStorage(std::vector<TEntry>& entries, std::string& text)
{
    entries.swap(m_entries);
    text.swap(m_text);
}

void TRecycler::GiveStorage(std::vector<TEntry>&& entries, std::string&& text)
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
}

std::vector<std::uint32_t> TRecycler::NewBuckets(std::size_t count)
{
    if (count == 0)
        return {};
    // The smallest kept array that is large enough, so large ones stay for large tables.
    auto best = m_freeBuckets.end();
    for (auto it = m_freeBuckets.begin(); it != m_freeBuckets.end(); ++it) {
        if (it->capacity() >= count && (best == m_freeBuckets.end() || it->capacity() < best->capacity()))
            best = it;
    }
    if (best == m_freeBuckets.end())
        return std::vector<std::uint32_t>(count, 0);
    std::vector<std::uint32_t> buckets = std::move(*best);
    m_freeBuckets.erase(best);
    buckets.assign(count, 0);
    return buckets;
}

void TRecycler::FreeBuckets(std::vector<std::uint32_t>&& buckets)
{
    if (buckets.capacity() == 0 || buckets.capacity() > MaxKeptBucketCount)
        return;
    if (m_freeBuckets.size() >= MaxBucketArrays) {
        // Drop the smallest: the larger ones save more.
        auto smallest = m_freeBuckets.begin();
        for (auto it = m_freeBuckets.begin(); it != m_freeBuckets.end(); ++it) {
            if (it->capacity() < smallest->capacity())
                smallest = it;
        }
        if (smallest->capacity() >= buckets.capacity())
            return;
        m_freeBuckets.erase(smallest);
    }
    m_freeBuckets.push_back(std::move(buckets));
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

std::vector<std::uint32_t> NewBuckets(std::size_t count)
{
    if (RecyclerGone)
        return std::vector<std::uint32_t>(count, 0);
    return Holder.Recycler.NewBuckets(count);
}

void FreeBuckets(std::vector<std::uint32_t>&& buckets)
{
    if (!RecyclerGone)
        Holder.Recycler.FreeBuckets(std::move(buckets));
}

std::uint32_t ByteAt(std::string_view text, std::size_t offset)
{
    // The text is read as if followed by one zero byte.
    return offset < text.size() ? static_cast<unsigned char>(text[offset]) : 0u;
}

} // namespace

std::uint32_t StringHash(std::string_view text)
{
    const std::size_t length = text.size();
    const std::size_t words = (length + 1) / 4;
    std::uint32_t hash = 0;
    for (std::size_t k = 0; k < words; ++k) {
        const std::size_t offset = 4 * k;
        hash = hash * 9u + static_cast<std::uint32_t>(k);
        hash ^= ByteAt(text, offset) | ByteAt(text, offset + 1) << 8 | ByteAt(text, offset + 2) << 16
            | ByteAt(text, offset + 3) << 24;
    }
    for (std::size_t offset = 4 * words; offset < length; ++offset)
        hash = hash * 33u + ByteAt(text, offset);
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
        Holder.Recycler.TakeStorage(m_entries, m_text);
    if (bucketCount > 0)
        m_buckets = NewBuckets(static_cast<std::size_t>(bucketCount));
}

tHashTable::~tHashTable()
{
    FreeBuckets(std::move(m_buckets));
    if (!RecyclerGone)
        Holder.Recycler.GiveStorage(std::move(m_entries), std::move(m_text));
}

std::string_view tHashTable::KeyOf(const TEntry& entry) const
{
    return std::string_view(m_text).substr(entry.KeyStart, entry.KeySize);
}

std::string_view tHashTable::ValueOf(const TEntry& entry) const
{
    return std::string_view(m_text).substr(entry.KeyStart + entry.KeySize, entry.ValueSize);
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
    for (std::uint32_t link = m_buckets[hash % m_buckets.size()]; link != 0; link = m_entries[link - 1].Next) {
        if (KeysEqual(KeyOf(m_entries[link - 1]), key))
            return link;
    }
    return 0;
}

void tHashTable::Resize(int bucketCount)
{
    // With no buckets left the entries would have nowhere to go.
    Assert(bucketCount > 0 || (bucketCount == 0 && m_entryCount == 0));
    std::vector<std::uint32_t> old = NewBuckets(static_cast<std::size_t>(bucketCount));
    old.swap(m_buckets);
    ++m_version;
    for (std::uint32_t link : old) {
        while (link != 0) {
            TEntry& entry = m_entries[link - 1];
            const std::uint32_t next = entry.Next;
            std::uint32_t& head = m_buckets[StringHash(KeyOf(entry)) % m_buckets.size()];
            entry.Next = head;
            head = link;
            link = next;
        }
    }
    FreeBuckets(std::move(old));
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
    std::uint32_t& head = m_buckets[hash % m_buckets.size()];
    entry.Next = head;
    head = link;
    return true;
}

std::string tHashTable::Remove(std::string_view key)
{
    if (m_buckets.empty())
        return {};
    const std::uint32_t hash = StringHash(key);
    std::uint32_t* previous = &m_buckets[hash % m_buckets.size()];
    for (std::uint32_t link = *previous; link != 0; link = m_entries[link - 1].Next) {
        TEntry& entry = m_entries[link - 1];
        if (!KeysEqual(KeyOf(entry), key)) {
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
    m_current = m_table.m_entries[m_current - 1].Next;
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
    const std::string key(m_table.KeyOf(m_table.m_entries[m_current - 1]));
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
    return m_currentRemoved || m_current == 0 ? std::string()
                                              : std::string(m_table.KeyOf(m_table.m_entries[m_current - 1]));
}

std::string tHashTableIterator::Value() const
{
    CheckValid();
    return m_currentRemoved || m_current == 0
        ? std::string()
        : std::string(m_table.ValueOf(m_table.m_entries[m_current - 1]));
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
