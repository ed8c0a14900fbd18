#pragma once

#include <QCollator>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// A set of strings kept in the user's locale order, compared without regard to
// case. Adding a string equal to one already present (case ignored) changes
// nothing, so the first spelling stays. Used for the session's categories, the
// quick-strike exclude list and the Bollinger symbols.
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
    // Index of the first member not less than the text, and whether it equals it.
    std::pair<std::size_t, bool> Find(const QString& text) const;

    QCollator m_collator;
    std::vector<std::string> m_items;
    // The members converted once, parallel to m_items, for comparing.
    std::vector<QString> m_keys;
};
