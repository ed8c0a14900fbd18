#pragma once

#include <QCollator>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// A set of strings kept in the user's locale order, compared without regard to
// case. Adding a string equal to one already present (case ignored) changes
// nothing, so the first spelling stays. Used for the session's categories, the
// quick-strike exclude list and the Bollinger symbols. Strings that are not
// valid text in the system's code page cannot be collated: they sort after all
// others, by their bytes with ASCII case ignored, so that two different ones
// never count as equal.
class TSortedStringSet {
public:
    TSortedStringSet();

    // False when an equal string was already present.
    bool Add(const std::string& item);
    bool Contains(const std::string& item) const;
    // False when no equal string was present.
    bool Remove(const std::string& item);
    void Clear();
    std::size_t Count() const { return m_items.size(); }
    // The members in sorted order.
    const std::vector<std::string>& Items() const { return m_items; }

private:
    // A string prepared for comparing: its text when it converts, else its bytes.
    struct TKey {
        bool Valid;
        QString Text;
        std::string Bytes;
    };

    static TKey MakeKey(const std::string& item);
    int Compare(const TKey& a, const TKey& b) const;
    // Index of the first member not less than the key, and whether it equals it.
    std::pair<std::size_t, bool> Find(const TKey& key) const;

    QCollator m_collator;
    std::vector<std::string> m_items;
    // The members prepared once, parallel to m_items.
    std::vector<TKey> m_keys;
};
