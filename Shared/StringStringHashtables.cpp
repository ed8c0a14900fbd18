#include "StringStringHashtables.h"

#include "Errors.h"

#include <cstdint>

namespace {

const std::string EmptyText;

// Entries and bucket arrays of tables that have gone, kept for the next table
// of the same thread: one table is built and dropped per alert, and taking
// them from here instead of the allocator is a good part of that alert's cost.
// Only storage is reused; a table behaves exactly as a freshly allocated one.
class TRecycler {
public:
    TRecycler() = default;
    TRecycler(const TRecycler&) = delete;
    TRecycler& operator=(const TRecycler&) = delete;
    ~TRecycler();

    THashEntry* NewEntry(std::string&& key, std::string&& value, THashEntry* next);
    void FreeEntry(THashEntry* entry);
    // An array of count empty buckets.
    std::vector<THashEntry*> NewBuckets(std::size_t count);
    void FreeBuckets(std::vector<THashEntry*>&& buckets);

private:
    // Enough for the largest alerts; beyond it entries go back to the allocator.
    static constexpr std::size_t MaxEntries = 2048;
    static constexpr std::size_t MaxBucketArrays = 8;
    static constexpr std::size_t MaxKeptTextCapacity = 256;
    static constexpr std::size_t MaxKeptBucketCount = 4096;

    THashEntry* m_freeEntries = nullptr;
    std::size_t m_freeEntryCount = 0;
    std::vector<std::vector<THashEntry*>> m_freeBuckets;
};

thread_local TRecycler Recycler;
// Set once the thread's recycler is destroyed: a table destroyed later in the
// same thread's exit frees its storage directly. Trivially destructible, so it
// can still be read then.
thread_local bool RecyclerGone = false;

TRecycler::~TRecycler()
{
    RecyclerGone = true;
    while (m_freeEntries) {
        THashEntry* next = m_freeEntries->Next;
        delete m_freeEntries;
        m_freeEntries = next;
    }
}

THashEntry* TRecycler::NewEntry(std::string&& key, std::string&& value, THashEntry* next)
{
    THashEntry* entry = m_freeEntries;
    if (!entry)
        return new THashEntry { std::move(key), std::move(value), next };
    m_freeEntries = entry->Next;
    --m_freeEntryCount;
    entry->Key = std::move(key);
    entry->Value = std::move(value);
    entry->Next = next;
    return entry;
}

void TRecycler::FreeEntry(THashEntry* entry)
{
    if (m_freeEntryCount >= MaxEntries) {
        delete entry;
        return;
    }
    // A kept entry keeps no long text: one huge field would otherwise stay
    // allocated for as long as the entry waits here.
    if (entry->Key.capacity() > MaxKeptTextCapacity)
        std::string().swap(entry->Key);
    if (entry->Value.capacity() > MaxKeptTextCapacity)
        std::string().swap(entry->Value);
    entry->Next = m_freeEntries;
    m_freeEntries = entry;
    ++m_freeEntryCount;
}

std::vector<THashEntry*> TRecycler::NewBuckets(std::size_t count)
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
        return std::vector<THashEntry*>(count, nullptr);
    std::vector<THashEntry*> buckets = std::move(*best);
    m_freeBuckets.erase(best);
    buckets.assign(count, nullptr);
    return buckets;
}

void TRecycler::FreeBuckets(std::vector<THashEntry*>&& buckets)
{
    // Arrays beyond any usual alert's size go back at once, so that one huge
    // alert does not keep its table's buckets for good.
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

THashEntry* NewEntry(std::string&& key, std::string&& value, THashEntry* next)
{
    if (RecyclerGone)
        return new THashEntry { std::move(key), std::move(value), next };
    return Recycler.NewEntry(std::move(key), std::move(value), next);
}

void FreeEntry(THashEntry* entry)
{
    if (RecyclerGone)
        delete entry;
    else
        Recycler.FreeEntry(entry);
}

std::vector<THashEntry*> NewBuckets(std::size_t count)
{
    if (RecyclerGone)
        return std::vector<THashEntry*>(count, nullptr);
    return Recycler.NewBuckets(count);
}

void FreeBuckets(std::vector<THashEntry*>&& buckets)
{
    if (!RecyclerGone)
        Recycler.FreeBuckets(std::move(buckets));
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
    if (bucketCount > 0)
        m_buckets = NewBuckets(static_cast<std::size_t>(bucketCount));
}

tHashTable::~tHashTable()
{
    for (THashEntry* head : m_buckets) {
        while (head) {
            THashEntry* next = head->Next;
            FreeEntry(head);
            head = next;
        }
    }
    FreeBuckets(std::move(m_buckets));
}

std::size_t tHashTable::BucketOf(std::string_view key) const
{
    return StringHash(key) % static_cast<std::uint32_t>(m_buckets.size());
}

THashEntry* tHashTable::FindEntry(std::string_view key) const
{
    if (m_buckets.empty())
        return nullptr;
    for (THashEntry* entry = m_buckets[BucketOf(key)]; entry; entry = entry->Next) {
        if (KeysEqual(entry->Key, key))
            return entry;
    }
    return nullptr;
}

void tHashTable::Resize(int bucketCount)
{
    // With no buckets left the entries would have nowhere to go.
    Assert(bucketCount > 0 || (bucketCount == 0 && m_entryCount == 0));
    std::vector<THashEntry*> old = NewBuckets(static_cast<std::size_t>(bucketCount));
    old.swap(m_buckets);
    ++m_version;
    for (THashEntry* entry : old) {
        while (entry) {
            THashEntry* next = entry->Next;
            THashEntry*& head = m_buckets[BucketOf(entry->Key)];
            entry->Next = head;
            head = entry;
            entry = next;
        }
    }
    FreeBuckets(std::move(old));
}

void tHashTable::Grow()
{
    Resize(BucketCount() * 3 / 2 + 3);
}

void tHashTable::Store(std::string key, std::string value)
{
    Put(std::move(key), std::move(value));
}

std::unique_ptr<tMapIterator> tHashTable::GetIterator()
{
    return std::make_unique<tHashTableIterator>(*this);
}

bool tHashTable::ContainsKey(std::string_view key) const
{
    return FindEntry(key) != nullptr;
}

bool tHashTable::ContainsValue(std::string_view value) const
{
    for (const THashEntry* entry : m_buckets) {
        for (; entry; entry = entry->Next) {
            if (ValuesEqual(entry->Value, value))
                return true;
        }
    }
    return false;
}

const std::string& tHashTable::Get(std::string_view key) const
{
    const THashEntry* entry = FindEntry(key);
    return entry ? entry->Value : EmptyText;
}

bool tHashTable::Put(std::string key, std::string value)
{
    // The hash is computed once and serves both the lookup and the link.
    const std::uint32_t hash = StringHash(key);
    if (!m_buckets.empty()) {
        for (THashEntry* entry = m_buckets[hash % m_buckets.size()]; entry; entry = entry->Next) {
            if (KeysEqual(entry->Key, key)) {
                entry->Value = std::move(value);
                return false;
            }
        }
    }
    ++m_version;
    ++m_entryCount;
    if (static_cast<std::int64_t>(BucketCount()) * 3 < static_cast<std::int64_t>(m_entryCount) * 4)
        Grow();
    THashEntry*& head = m_buckets[hash % m_buckets.size()];
    head = NewEntry(std::move(key), std::move(value), head);
    return true;
}

std::string tHashTable::Remove(std::string_view key)
{
    if (m_buckets.empty())
        return {};
    THashEntry* previous = nullptr;
    THashEntry*& head = m_buckets[BucketOf(key)];
    for (THashEntry* entry = head; entry; previous = entry, entry = entry->Next) {
        if (!KeysEqual(entry->Key, key))
            continue;
        ++m_version;
        std::string value = std::move(entry->Value);
        (previous ? previous->Next : head) = entry->Next;
        FreeEntry(entry);
        --m_entryCount;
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
    for (THashEntry*& head : m_buckets) {
        while (head) {
            THashEntry* next = head->Next;
            FreeEntry(head);
            head = next;
        }
    }
    m_entryCount = 0;
    ++m_version;
}

tHashTableIterator::tHashTableIterator(tHashTable& table)
    : m_expectedVersion(table.m_version)
    , m_table(table)
{
    if (table.Count() > 0) {
        for (std::size_t i = 0; i < table.m_buckets.size(); ++i) {
            if (table.m_buckets[i]) {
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
    m_current = m_current->Next;
    if (m_current)
        return;
    const auto& buckets = m_table.m_buckets;
    for (std::size_t i = static_cast<std::size_t>(m_bucketIndex) + 1; i < buckets.size(); ++i) {
        if (buckets[i]) {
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
    if (m_current && m_position < m_table.Count()) {
        StepForward();
        if (m_current)
            ++m_position;
    }
}

void tHashTableIterator::RemoveCurrent()
{
    CheckValid();
    if (m_currentRemoved || !m_current)
        return;
    const std::string key = m_current->Key;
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
    return m_currentRemoved || !m_current ? std::string() : m_current->Key;
}

std::string tHashTableIterator::Value() const
{
    CheckValid();
    return m_currentRemoved || !m_current ? std::string() : m_current->Value;
}

bool tHashTableIterator::IsEntryValid() const
{
    CheckValid();
    return m_current && m_position < m_table.Count() && !m_currentRemoved;
}

void tHashTableIterator::SetValue(const std::string& value)
{
    CheckValid();
    if (!IsEntryValid())
        throw Exception("The entry is not valid");
    m_current->Value = value;
}

bool tHashTableIterator::IsValid() const
{
    return m_table.m_version == m_expectedVersion;
}
