#include "IniFile.h"

#include <QFile>

#include <cstdint>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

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

int DigitValue(char c, int base)
{
    int value = base;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

} // namespace

int ParseConfigInteger(std::string_view text, int defaultValue)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    const std::string_view rest = text.substr(i);
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        i += 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return defaultValue;
    // Decimal spans the signed 32-bit range; hexadecimal any 32-bit pattern.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return defaultValue;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > limit)
            return defaultValue;
    }
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

TIniFile::TIniFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    std::string_view remaining(content.constData(), static_cast<std::size_t>(content.size()));
    std::size_t section = std::string_view::npos;
    while (!remaining.empty()) {
        const std::size_t end = remaining.find('\n');
        std::string_view line = remaining.substr(0, end);
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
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
        const std::size_t equals = line.find('=');
        if (section == std::string_view::npos || equals == std::string_view::npos)
            continue;
        auto& values = m_sections[section].Values;
        const std::string_view key = Trimmed(line.substr(0, equals));
        bool known = false;
        for (const auto& value : values)
            known = known || NamesEqual(value.first, key);
        if (!known)
            values.emplace_back(std::string(key), std::string(Trimmed(line.substr(equals + 1))));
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

const TIniFile::TSection* TIniFile::FindSection(const std::string& section) const
{
    const std::size_t index = SectionIndex(section);
    return index == std::string_view::npos ? nullptr : &m_sections[index];
}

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
