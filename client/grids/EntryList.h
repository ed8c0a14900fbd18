#pragma once

#include "Errors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The entry list of the alert windows and grids. Copies are O(1) snapshots:
// entries live in append-only storage shared by every copy, and each list is
// a view (end, count, orientation) into it. A copy that later changes never
// reaches the others: a list that is not at the tip of its storage, or that
// must change entries other copies see, first takes storage of its own.
// PushFront/PushBack are O(1) amortized; storage that has grown to hold many
// dropped entries is compacted, which costs O(count) once per O(count) pushes.
// Compaction moves the list to new storage of the same line of pushes, so
// that to its copies it stays what it is, a list of pushes (PushedFrontSince).
template <class T> class TEntryList {
public:
    TEntryList() = default;
    explicit TEntryList(std::vector<T> items)
        : m_storage(NewStorage())
        , m_end(items.size())
        , m_count(items.size())
    {
        for (T& item : items)
            m_storage->items.push_back(std::move(item));
    }

    std::size_t size() const { return m_count; }
    int Count() const { return static_cast<int>(m_count); }
    bool empty() const { return m_count == 0; }

    const T& operator[](std::size_t index) const
    {
        Assert(index < m_count);
        return m_storage->items[Physical(index)];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[m_count - 1]; }

    // Newest first: the entry becomes index 0; past cap the last entry falls off.
    void PushFront(T entry, std::size_t cap = static_cast<std::size_t>(-1))
    {
        Assert(cap > 0);
        PrepareAppend(true);
        m_storage->items.push_back(std::move(entry));
        ++m_end;
        if (m_count < cap)
            ++m_count;
        else
            m_count = cap;
    }

    void PushBack(T entry)
    {
        PrepareAppend(false);
        m_storage->items.push_back(std::move(entry));
        ++m_end;
        ++m_count;
    }

    // How many entries were pushed in front of `older` to give this list,
    // when that is all that happened (entries past a cap may have dropped off
    // the end); nothing when the lists differ in any other way or are unrelated.
    std::optional<std::size_t> PushedFrontSince(const TEntryList& older) const
    {
        if (!m_storage || !older.m_storage || m_storage->line != older.m_storage->line || !m_reversed
            || !older.m_reversed || LineEnd() < older.LineEnd())
            return std::nullopt;
        const std::size_t pushed = LineEnd() - older.LineEnd();
        if (m_count > pushed + older.m_count)
            return std::nullopt;
        return pushed;
    }

    // Whether both are the same snapshot: what one lists, the other does, in
    // the same order, and no entry changed in between.
    bool SameAs(const TEntryList& other) const
    {
        if (m_count == 0 || other.m_count == 0)
            return m_count == other.m_count;
        return m_storage == other.m_storage && m_end == other.m_end && m_count == other.m_count
            && m_reversed == other.m_reversed;
    }

    void Clear()
    {
        m_storage.reset();
        m_end = 0;
        m_count = 0;
    }

    // Changing entries in place copies the list first unless no other copy shares it.
    void Set(std::size_t index, T entry)
    {
        Assert(index < m_count);
        MakeUnique();
        m_storage->items[Physical(index)] = std::move(entry);
    }

    void Insert(std::size_t index, T entry)
    {
        Assert(index <= m_count);
        std::vector<T> items = ToVector();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
        *this = TEntryList(std::move(items));
    }

    void Erase(std::size_t index)
    {
        Assert(index < m_count);
        std::vector<T> items = ToVector();
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        *this = TEntryList(std::move(items));
    }

    std::vector<T> ToVector() const
    {
        std::vector<T> items;
        items.reserve(m_count);
        for (std::size_t i = 0; i < m_count; ++i)
            items.push_back((*this)[i]);
        return items;
    }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const TEntryList* list, std::size_t index)
            : m_list(list)
            , m_index(index)
        { }
        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator old = *this;
            --m_index;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_index = static_cast<std::size_t>(static_cast<difference_type>(m_index) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index <=> b.m_index;
        }

    private:
        const TEntryList* m_list = nullptr;
        std::size_t m_index = 0;
    };

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_count); }

private:
    // A deque, so that growing the storage never moves entries that other
    // copies may be holding references to. Storage belongs to a line of
    // pushes: items[0] is entry number `base` of the line, counted from the
    // line's first push. A line goes on in one storage at a time: compaction
    // hands it on to fresh storage and leaves the old one superseded, so
    // that no copy left there can push entries the line never had.
    struct Storage {
        std::deque<T> items;
        std::uint64_t line = 0;
        std::size_t base = 0;
        bool superseded = false;
    };

    static std::uint64_t NewLine()
    {
        static std::atomic<std::uint64_t> lines { 0 };
        return ++lines;
    }

    static std::shared_ptr<Storage> NewStorage()
    {
        auto storage = std::make_shared<Storage>();
        storage->line = NewLine();
        return storage;
    }

    // Where the list ends, counted along its line of pushes.
    std::size_t LineEnd() const { return m_storage->base + m_end; }

    // Newest-first lists keep their newest entry at the physical end.
    std::size_t Physical(std::size_t index) const
    {
        return m_reversed ? m_end - 1 - index : m_end - m_count + index;
    }

    void PrepareAppend(bool reversed)
    {
        if (m_count == 0) {
            // An empty list has nothing to keep; it may start over in either orientation.
            m_storage = NewStorage();
            m_end = 0;
            m_reversed = reversed;
            return;
        }
        const bool atTip = m_end == m_storage->items.size() && !m_storage->superseded;
        if (reversed != m_reversed || !atTip)
            Rebuild(reversed);
        else if (m_storage->items.size() >= 2 * m_count + 16)
            Compact();
    }

    // Storage no other copy shares, on a line of its own: copies kept from
    // earlier storage of the line must not take the change for pushes.
    void MakeUnique()
    {
        if (m_storage.use_count() > 1)
            Rebuild(m_reversed);
        else
            m_storage->line = NewLine();
    }

    // Fresh storage of a line of its own, holding exactly this list's
    // entries, laid out for the orientation.
    void Rebuild(bool reversed)
    {
        auto fresh = NewStorage();
        for (std::size_t i = 0; i < m_count; ++i)
            fresh->items.push_back((*this)[reversed ? m_count - 1 - i : i]);
        m_storage = std::move(fresh);
        m_end = m_count;
        m_reversed = reversed;
    }

    // The list, at the tip of its line, goes on in fresh storage that holds
    // only its entries, in the same layout.
    void Compact()
    {
        auto fresh = std::make_shared<Storage>();
        fresh->line = m_storage->line;
        fresh->base = LineEnd() - m_count;
        for (std::size_t at = m_end - m_count; at < m_end; ++at)
            fresh->items.push_back(m_storage->items[at]);
        m_storage->superseded = true;
        m_storage = std::move(fresh);
        m_end = m_count;
    }

    std::shared_ptr<Storage> m_storage;
    std::size_t m_end = 0;
    std::size_t m_count = 0;
    bool m_reversed = false;
};
