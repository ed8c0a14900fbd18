#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One key/value pair of a tHashTable; Next links the entries of one bucket chain.
struct THashEntry {
    std::string Key;
    std::string Value;
    THashEntry* Next = nullptr;
};

// The table's hash of a byte string (any byte, zero included).
std::uint32_t StringHash(std::string_view text);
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
class tHashTable {
public:
    explicit tHashTable(int bucketCount = 0);
    virtual ~tHashTable();
    tHashTable(const tHashTable&) = delete;
    tHashTable& operator=(const tHashTable&) = delete;

    // Rehashes into the given number of buckets; 0 only when the table is empty.
    virtual void Resize(int bucketCount);
    virtual void Grow();
    virtual void Store(std::string key, std::string value);
    virtual std::unique_ptr<tMapIterator> GetIterator();
    virtual bool ContainsKey(std::string_view key) const;
    virtual bool ContainsValue(std::string_view value) const;
    // The value of the key, or empty text. The reference stays good until the
    // entry is removed or the table cleared or destroyed.
    virtual const std::string& Get(std::string_view key) const;
    // True when a new entry was made, false when an existing value was replaced.
    virtual bool Put(std::string key, std::string value);
    // The removed entry's value; empty text when the key was absent.
    virtual std::string Remove(std::string_view key);
    virtual int Count() const;
    virtual void Clear();

    int BucketCount() const { return static_cast<int>(m_buckets.size()); }
    // Bumped on every structural change; iterators compare it.
    std::uint32_t Version() const { return m_version; }

private:
    friend class tHashTableIterator;

    std::size_t BucketOf(std::string_view key) const;
    THashEntry* FindEntry(std::string_view key) const;

    std::vector<THashEntry*> m_buckets;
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

    int m_bucketIndex = 0;
    THashEntry* m_current = nullptr;
    std::uint32_t m_expectedVersion;
    bool m_currentRemoved = false;
    std::int32_t m_position = 0;
    tHashTable& m_table;
};
