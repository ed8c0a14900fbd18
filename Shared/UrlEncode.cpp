/*
 * Decodes percent escapes in one forward pass, so decoded bytes are never read again as part of an
 * escape: "%2541" gives "%41".
 */
#include "UrlEncode.h"

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    // Clearing bit 0x20 makes a letter upper case: 'a' (97) becomes 65, and 65 - 55 gives 10.
    return static_cast<int>(static_cast<unsigned char>(digit) & ~0x20u) - 55;
}

std::string PercentDecode(std::string_view text)
{
    std::string buffer;
    return std::string(PercentDecode(text, buffer));
}

std::string_view PercentDecode(std::string_view text, std::string& buffer)
{
    const std::size_t percent = text.find('%');
    if (percent == std::string_view::npos)
        return text;
    // The buffer is overwritten here while text is still being read, so text must not point into
    // it.
    buffer.assign(text.substr(0, percent));
    for (std::size_t i = percent; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            buffer.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            buffer.push_back(c);
        }
    }
    return buffer;
}
