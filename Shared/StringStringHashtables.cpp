#include "StringStringHashtables.h"

#include "Errors.h"

#include <cstdint>

namespace {

const std::string EmptyText;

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
    m_buckets.assign(static_cast<std::size_t>(bucketCount), nullptr);
}

tHashTable::~tHashTable()
{
    for (THashEntry* head : m_buckets) {
        while (head) {
            THashEntry* next = head->Next;
            delete head;
            head = next;
        }
    }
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
    std::vector<THashEntry*> old(static_cast<std::size_t>(bucketCount), nullptr);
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
    head = new THashEntry { std::move(key), std::move(value), head };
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
        delete entry;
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
            delete head;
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
