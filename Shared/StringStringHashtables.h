#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The table's hash of a byte string (any byte, zero included).
std::uint32_t StringHash(std::string_view text);
// value % divisor by two multiplications instead of a division, which takes
// tens of cycles; the factor is BucketRemainderFactor(divisor). Exact for
// every 32-bit value and divisor (Lemire, Kaser and Kurz, "Faster remainder
// by direct computation", 2019); written with 64-bit products only.
inline std::uint64_t BucketRemainderFactor(std::uint32_t divisor)
{
    return divisor == 0 ? 0 : ~std::uint64_t { 0 } / divisor + 1;
}
inline std::uint32_t BucketRemainder(std::uint32_t value, std::uint64_t factor, std::uint32_t divisor)
{
    // The high 64 bits of the 96-bit product (factor x value mod 2^64) x divisor.
    const std::uint64_t fraction = factor * value;
    const std::uint64_t high = (fraction >> 32) * divisor;
    const std::uint64_t low = (fraction & 0xFFFFFFFFu) * divisor;
    return static_cast<std::uint32_t>((high + (low >> 32)) >> 32);
}

// Exact byte-wise equality, case included.
bool KeysEqual(std::string_view a, std::string_view b);
bool ValuesEqual(std::string_view a, std::string_view b);

// An iterator that fails fast ("Iterator no longer valid") once the structure of
// the collection it walks changes other than through the iterator itself.
class tMapIterator {
public:
    virtual ~tMapIterator() = default;
    virtual void Next() = 0;
    virtual void RemoveCurrent() = 0;
    virtual bool HasNext() const = 0;
    virtual std::string Key() const = 0;
    virtual std::string Value() const = 0;
    virtual bool IsEntryValid() const = 0;
    virtual void SetValue(const std::string& value) = 0;
    virtual bool IsValid() const = 0;
};

// A chained string-to-string hash table. New entries go to the head of their
// chain; the table grows when bucket count x 3 < entry count x 4. One is built
// per alert with 0 buckets and read with Get, where a missing key reads as empty.
// Entries are kept in one array and their texts back to back in one buffer, so
// an alert of many fields costs a few allocations, not two or three a field.
class tHashTable {
public:
    explicit tHashTable(int bucketCount = 0);
    virtual ~tHashTable();
    tHashTable(const tHashTable&) = delete;
    tHashTable& operator=(const tHashTable&) = delete;

    // Rehashes into the given number of buckets; 0 only when the table is empty.
    virtual void Resize(int bucketCount);
    virtual void Grow();
    virtual void Store(std::string_view key, std::string_view value);
    virtual std::unique_ptr<tMapIterator> GetIterator();
    virtual bool ContainsKey(std::string_view key) const;
    virtual bool ContainsValue(std::string_view value) const;
    // The value of the key, or empty text. The view stays good until the table
    // next changes.
    virtual std::string_view Get(std::string_view key) const;
    // True when a new entry was made, false when an existing value was replaced.
    virtual bool Put(std::string_view key, std::string_view value);
    // The removed entry's value; empty text when the key was absent.
    virtual std::string Remove(std::string_view key);
    virtual int Count() const;
    virtual void Clear();

    // Room for this many entries and bytes of keys and values, so that a long
    // alert's table is allocated once instead of growing through copies.
    void Reserve(std::size_t entries, std::size_t textBytes);

    int BucketCount() const { return static_cast<int>(m_buckets.size()); }
    // Bumped on every structural change; iterators compare it.
    std::uint32_t Version() const { return m_version; }

    // One entry: where its key lies in the text buffer, its value right after
    // it, the key's hash, and the entry after it in its chain, as index + 1 (0
    // ends the chain). A removed entry waits in the free chain for the next new
    // key. The hash is kept so that growing never hashes a key again and a
    // lookup compares texts only when the hashes match.
    struct TEntry {
        std::uint32_t Next;
        std::uint32_t KeyStart;
        std::uint32_t KeySize;
        std::uint32_t ValueSize;
        std::uint32_t Hash;
    };

    // Bytes of key and value text the table holds, dropped texts included
    // until they are compacted away.
    std::size_t TextSize() const { return m_text.size(); }
    // Entry slots in use or waiting for reuse.
    std::size_t EntrySlots() const { return m_entries.size(); }

private:
    friend class tHashTableIterator;

    // Index + 1 of the entry with the key; 0 when there is none.
    std::uint32_t FindEntry(std::string_view key, std::uint32_t hash) const;
    // The bucket of a hash: hash % bucket count (never 2^32 or more).
    std::size_t BucketOf(std::uint32_t hash) const
    {
        return BucketRemainder(hash, m_remainderFactor, static_cast<std::uint32_t>(m_buckets.size()));
    }
    // Sets the bucket count, every bucket empty.
    void ResetBuckets(std::size_t count);
    std::string_view KeyOf(const TEntry& entry) const;
    std::string_view ValueOf(const TEntry& entry) const;
    // Puts key and value at the end of the text buffer and points the entry at them.
    void PlaceText(TEntry& entry, std::string_view key, std::string_view value);
    void SetValue(std::uint32_t link, std::string_view value);
    // Rewrites the text buffer with only what live entries refer to, once
    // dropped texts make up most of it; entry indices stay as they are.
    void CompactTextIfMostlyDropped(std::size_t incoming);

    // Each bucket holds index + 1 of its chain's first entry, 0 when empty.
    std::vector<std::uint32_t> m_buckets;
    // BucketRemainderFactor of the bucket count.
    std::uint64_t m_remainderFactor = 0;
    std::vector<TEntry> m_entries;
    std::string m_text;
    // Index + 1 of the first removed entry, linked through Next; 0 when none.
    std::uint32_t m_freeEntries = 0;
    // Bytes of m_text that no live entry refers to.
    std::size_t m_droppedText = 0;
    std::uint32_t m_version = 0;
    std::int32_t m_entryCount = 0;
};

// Walks a tHashTable in bucket order and, within a bucket, chain order. A new
// iterator already stands on the first entry.
class tHashTableIterator : public tMapIterator {
public:
    explicit tHashTableIterator(tHashTable& table);

    void Next() override;
    void RemoveCurrent() override;
    bool HasNext() const override;
    std::string Key() const override;
    std::string Value() const override;
    bool IsEntryValid() const override;
    void SetValue(const std::string& value) override;
    bool IsValid() const override;

    // Zero-based ordinal of the current entry in iteration order.
    int Position() const { return m_position; }

private:
    void CheckValid() const;
    void StepForward();
    // The entry m_current links to; only while there is one.
    const tHashTable::TEntry& Current() const { return m_table.m_entries[m_current - 1]; }

    int m_bucketIndex = 0;
    // Index + 1 of the current entry; 0 for none.
    std::uint32_t m_current = 0;
    std::uint32_t m_expectedVersion;
    bool m_currentRemoved = false;
    std::int32_t m_position = 0;
    tHashTable& m_table;
};
