#include "KeyValueParsing.h"

#include "StringStringHashtables.h"
#include "UrlEncode.h"

#include <algorithm>

namespace {

// Like SplitAt, but the parts refer into the text; found tells whether the
// delimiter occurred.
struct TSplitView {
    std::string_view Before;
    std::string_view After;
    bool Found;
};

TSplitView SplitView(std::string_view delimiter, std::string_view text)
{
    const std::size_t at = delimiter.empty() ? std::string_view::npos : text.find(delimiter);
    if (at == std::string_view::npos)
        return { text, {}, false };
    return { text.substr(0, at), text.substr(at + delimiter.size()), true };
}

} // namespace

std::pair<std::string, std::string> SplitAt(std::string_view delimiter, std::string_view text)
{
    const TSplitView split = SplitView(delimiter, text);
    return { std::string(split.Before), std::string(split.After) };
}

void ParseKeyValues(std::string_view text, tHashTable& table)
{
    // Decoding never lengthens a text, and every pair ends at an "&" or the
    // end. Bounded, so that a line of nothing but "&" reserves no more than a
    // long list would.
    constexpr std::size_t MaxReservedPairs = 1 << 20;
    const auto pairs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '&')) + 1;
    table.Reserve(std::min(pairs, MaxReservedPairs), text.size());
    while (!text.empty()) {
        const TSplitView pair = SplitView("&", text);
        text = pair.After;
        const TSplitView keyValue = SplitView("=", pair.Before);
        if (!keyValue.Found)
            continue;
        const std::string value = PercentDecode(keyValue.After);
        const std::string key = PercentDecode(keyValue.Before);
        table.Store(key, value);
    }
}
