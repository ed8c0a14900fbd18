/*
 * Takes in the whole file in the constructor and cuts it line by line into sections, each holding
 * its key and value pairs in file order. A lookup is then a linear search, first for the section
 * and then for the key in it, and the Read methods give the caller's default when either is
 * missing. Parsing works on views into the file's bytes; names and values are copied into strings
 * when stored, because those bytes go away when the constructor ends.
 */
#include "IniFile.h"

#include "ConfigInteger.h"

#include <QFile>

namespace {

// Narrows the view from both ends without copying; a text of nothing but blanks ends up empty.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Bytes outside A to Z pass unchanged whatever the locale, so accented UTF-8 letters match only in
// the same case.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// A value written in one pair of matching quotes stands for the text between them.
std::string_view Unquoted(std::string_view value)
{
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    std::string_view remaining(content.constData(), static_cast<std::size_t>(content.size()));
    // Editors that save UTF-8 may put a byte-order mark in front of the first section.
    if (remaining.starts_with("\xEF\xBB\xBF"))
        remaining.remove_prefix(3);
    // Stays npos until the first section line; keys met before that are dropped.
    std::size_t section = std::string_view::npos;
    while (!remaining.empty()) {
        const std::size_t end = remaining.find('\n');
        std::string_view line = remaining.substr(0, end);
        // A last line without a line feed leaves nothing over, which ends the loop.
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // For "[Main]" close is 5, so four characters are taken from index 1. Without a
            // closing bracket the rest of the line is the name.
            const std::size_t close = line.find(']');
            const std::string_view name
                = Trimmed(line.substr(1, close == std::string_view::npos ? close : close - 1));
            // A section named twice reads as one, its first keys winning.
            section = SectionIndex(name);
            if (section == std::string_view::npos) {
                section = m_sections.size();
                m_sections.push_back(TSection { std::string(name), {} });
            }
            continue;
        }
        // Later equals signs stay in the value: "a=b=c" stores "b=c" under "a".
        const std::size_t equals = line.find('=');
        if (section == std::string_view::npos || equals == std::string_view::npos)
            continue;
        auto& values = m_sections[section].Values;
        const std::string_view key = Trimmed(line.substr(0, equals));
        bool known = false;
        for (const auto& value : values)
            known = known || NamesEqual(value.first, key);
        if (!known)
            values.emplace_back(std::string(key), std::string(Unquoted(Trimmed(line.substr(equals + 1)))));
    }
}

std::size_t TIniFile::SectionIndex(std::string_view section) const
{
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (NamesEqual(m_sections[i].Name, section))
            return i;
    }
    return std::string_view::npos;
}

// The pointer leads into m_sections, so it must not be kept longer than this object.
const TIniFile::TSection* TIniFile::FindSection(const std::string& section) const
{
    const std::size_t index = SectionIndex(section);
    return index == std::string_view::npos ? nullptr : &m_sections[index];
}

// Null means absent. A key with nothing after its "=" yields an empty string instead, so
// ReadString returns that and not the default.
const std::string* TIniFile::FindValue(const std::string& section, const std::string& key) const
{
    const TSection* found = FindSection(section);
    if (!found)
        return nullptr;
    for (const auto& value : found->Values) {
        if (NamesEqual(value.first, key))
            return &value.second;
    }
    return nullptr;
}

std::string TIniFile::ReadString(
    const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const std::string* value = FindValue(section, key);
    return value ? *value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    const std::string* value = FindValue(section, key);
    return value ? ParseConfigInteger(*value, defaultValue) : defaultValue;
}

bool TIniFile::SectionExists(const std::string& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindValue(section, key) != nullptr;
}
