#include "KeyValueParsing.h"

#include "StringStringHashtables.h"
#include "UrlEncode.h"

#include <algorithm>

std::pair<std::string, std::string> SplitAt(std::string_view delimiter, std::string_view text)
{
    const std::size_t at = delimiter.empty() ? std::string_view::npos : text.find(delimiter);
    if (at == std::string_view::npos)
        return { std::string(text), {} };
    return { std::string(text.substr(0, at)), std::string(text.substr(at + delimiter.size())) };
}

void ParseKeyValues(std::string_view text, tHashTable& table)
{
    // Decoding never lengthens a text, and every pair ends at an "&" or the
    // end. Pairs are counted only in a long text, whose table would otherwise
    // grow through copies; a short one's storage is the last alert's. Bounded,
    // so that a line of nothing but "&" reserves no more than a long list would.
    constexpr std::size_t LongText = 16 * 1024;
    constexpr std::size_t MaxReservedPairs = 1 << 20;
    std::size_t pairs = 0;
    if (text.size() > LongText)
        pairs = std::min(static_cast<std::size_t>(std::count(text.begin(), text.end(), '&')) + 1, MaxReservedPairs);
    table.Reserve(pairs, text.size());
    // One pass over each pair finds its "=", its end and whether it holds an
    // escape; most hold none and go into the table as they stand.
    std::string keyBuffer;
    std::string valueBuffer;
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next != end) {
        const char* const start = next;
        const char* equals = nullptr;
        bool escaped = false;
        for (; next != end && *next != '&'; ++next) {
            if (*next == '=' && equals == nullptr)
                equals = next;
            else if (*next == '%')
                escaped = true;
        }
        const char* const pairEnd = next;
        if (next != end)
            ++next;
        if (equals == nullptr)
            continue;
        std::string_view key(start, static_cast<std::size_t>(equals - start));
        std::string_view value(equals + 1, static_cast<std::size_t>(pairEnd - equals - 1));
        if (escaped) {
            value = PercentDecode(value, valueBuffer);
            key = PercentDecode(key, keyBuffer);
        }
        table.Store(key, value);
    }
}
