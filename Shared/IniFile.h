#pragma once

#include "ConfigInteger.h"

#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Read-only view of an ini file ("Mevra.ini"), read once when constructed. A
// missing or unreadable file reads as empty. Section and key names match without
// regard to ASCII case; values are the bytes after the first "=", trimmed of
// blanks, with one pair of matching quotes (" or ') around them removed. A UTF-8
// byte-order mark at the start is skipped. When a key appears twice in a
// section, the first one counts.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    std::string ReadString(
        const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // The value read with ParseConfigInteger; the default when absent or not an integer.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

private:
    struct TSection {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };

    // Index into m_sections, npos when absent.
    std::size_t SectionIndex(std::string_view section) const;
    const TSection* FindSection(const std::string& section) const;
    const std::string* FindValue(const std::string& section, const std::string& key) const;

    std::vector<TSection> m_sections;
};
