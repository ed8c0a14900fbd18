#include "SortedStringSet.h"

#include <QLocale>

#include <iterator>

TSortedStringSet::TSortedStringSet()
    : m_collator(QLocale())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

std::pair<std::size_t, bool> TSortedStringSet::Find(const QString& text) const
{
    std::size_t low = 0;
    std::size_t high = m_keys.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_collator.compare(m_keys[middle], text) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return { low, low < m_keys.size() && m_collator.compare(m_keys[low], text) == 0 };
}

bool TSortedStringSet::Add(const std::string& item)
{
    QString key = QString::fromLocal8Bit(item);
    const auto [index, found] = Find(key);
    if (found)
        return false;
    const auto offset = static_cast<std::ptrdiff_t>(index);
    m_items.insert(std::next(m_items.begin(), offset), item);
    m_keys.insert(std::next(m_keys.begin(), offset), std::move(key));
    return true;
}

bool TSortedStringSet::Contains(const std::string& item) const
{
    return Find(QString::fromLocal8Bit(item)).second;
}

bool TSortedStringSet::Remove(const std::string& item)
{
    const auto [index, found] = Find(QString::fromLocal8Bit(item));
    if (!found)
        return false;
    const auto offset = static_cast<std::ptrdiff_t>(index);
    m_items.erase(std::next(m_items.begin(), offset));
    m_keys.erase(std::next(m_keys.begin(), offset));
    return true;
}

void TSortedStringSet::Clear()
{
    m_items.clear();
    m_keys.clear();
}
