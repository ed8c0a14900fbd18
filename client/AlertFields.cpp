/*
 * Converts the text of alert fields to numbers, giving a fallback instead of an error when the
 * text is no number: NaN for doubles, the caller's default for integers. The table readers fetch
 * the text and pass it to the text converters.
 */
#include "AlertFields.h"

#include "StringStringHashtables.h"

#include <QLocale>
#include <QString>

#include <cctype>
#include <cstdint>
#include <limits>

double AlertTextToDouble(const std::string& text)
{
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // The user's decimal separator, and no thousands separators, as the
    // standard conversion reads numbers.
    QLocale locale;
    // With a comma as decimal separator and a point as group separator, "1,5" reads as 1.5, while
    // "1.5" gives NaN instead of 15.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(QString::fromLocal8Bit(text), &ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

int AlertTextToInteger(const std::string& text, int defaultValue)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digit after it, such as "-" or "$", ends here.
    if (i == text.size())
        return defaultValue;

    // Decimal values must fit a signed 32-bit integer; hexadecimal ones may
    // use all 32 bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (hex && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return defaultValue;
        // The value was within the limit before this step, so 64 bits hold the product even for
        // hexadecimal input.
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > limit)
            return defaultValue;
    }
    // Negation wraps in 32 bits: "-5" becomes 0xFFFFFFFB and reads back as -5, and "$FFFFFFFF"
    // gives -1.
    const auto bits = static_cast<std::uint32_t>(negative ? (0 - value) : value);
    return static_cast<std::int32_t>(bits);
}

double AlertDouble(const tHashTable& table, const std::string& key)
{
    return AlertTextToDouble(table.Get(key));
}

int AlertInteger(const tHashTable& table, const std::string& key)
{
    return AlertTextToInteger(table.Get(key));
}
