// An alert's key/value line: percent-decoding and the "&"/"=" parsing into a
// table, checked against a plain restatement of the rules.
#include "FuzzSupport.h"
#include "KeyValueParsing.h"
#include "StringStringHashtables.h"
#include "UrlEncode.h"

#include <map>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string decoded = PercentDecode(text);
    FuzzCheck(decoded.size() <= text.size(), "decoding never lengthens");
    if (text.find('%') == std::string::npos)
        FuzzCheck(decoded == text, "text without % decodes to itself");

    tHashTable table(0);
    ParseKeyValues(text, table);

    // The pairs as the rules state them: split at every "&", then at the first
    // "=", pairs without one skipped, the later value of a key kept.
    std::map<std::string, std::string> expected;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        expected[PercentDecode(pair.substr(0, equals))] = PercentDecode(pair.substr(equals + 1));
    }
    FuzzCheck(table.Count() == static_cast<int>(expected.size()), "one entry per distinct key");
    for (const auto& [key, value] : expected) {
        FuzzCheck(table.ContainsKey(key), "every parsed key is present");
        FuzzCheck(table.Get(key) == value, "every key holds its last value");
    }
    return 0;
}
