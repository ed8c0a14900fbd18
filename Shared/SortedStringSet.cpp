/*
 * Keeps the strings and their prepared keys in two parallel vectors under one order, so a search
 * converts only the string asked about. Adding, looking up and removing all run the same binary
 * search on a fresh key, and changes go into both vectors at the index it returns. The collator
 * must stay as the constructor set it, or the stored order would no longer match the comparisons.
 */
#include "SortedStringSet.h"

#include "SystemText.h"

#include <QLocale>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

int CaseBlindByteCompare(const std::string& a, const std::string& b)
{
    // Going through unsigned char puts bytes from 0x80 up after ASCII even where char is signed.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a')
                                    : static_cast<unsigned char>(c);
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (lower(a[i]) != lower(b[i]))
            return lower(a[i]) < lower(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

TSortedStringSet::TSortedStringSet()
    : m_collator(QLocale())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

TSortedStringSet::TKey TSortedStringSet::MakeKey(const std::string& item)
{
    std::optional<QString> text = TryFromSystemText(item);
    if (text)
        return { true, std::move(*text), {} };
    return { false, {}, item };
}

int TSortedStringSet::Compare(const TKey& a, const TKey& b) const
{
    // Mixed pairs are settled here, so both keys below have the same field filled.
    if (a.Valid != b.Valid)
        return a.Valid ? -1 : 1;
    if (a.Valid)
        return m_collator.compare(a.Text, b.Text);
    return CaseBlindByteCompare(a.Bytes, b.Bytes);
}

std::pair<std::size_t, bool> TSortedStringSet::Find(const TKey& key) const
{
    // Halves [low, high) down to the insertion point: with keys a, C, d, searching "B" tries C,
    // then a, and ends at 1, not found.
    std::size_t low = 0;
    std::size_t high = m_keys.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Compare(m_keys[middle], key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // low equals the size when every member is less, so the bound is tested before indexing.
    return { low, low < m_keys.size() && Compare(m_keys[low], key) == 0 };
}

bool TSortedStringSet::Add(const std::string& item)
{
    TKey key = MakeKey(item);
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
    return Find(MakeKey(item)).second;
}

bool TSortedStringSet::Remove(const std::string& item)
{
    const auto [index, found] = Find(MakeKey(item));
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
