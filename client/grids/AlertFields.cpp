#include "AlertFields.h"

#include "ConfigInteger.h"
#include "StringStringHashtables.h"
#include "SystemText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include <array>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// The user's decimal separator as 8-bit system text.
std::string& DecimalSeparator()
{
    static std::string separator = ToSystemText(QLocale().decimalPoint());
    return separator;
}

TRegionalNumberSymbols ReadNumberSymbols()
{
    const QLocale locale;
    return { locale.decimalPoint(), locale.groupSeparator(), locale.negativeSign() };
}

TRegionalNumberSymbols& NumberSymbols()
{
    static TRegionalNumberSymbols symbols = ReadNumberSymbols();
    return symbols;
}

// Every integer up to 2^53 is exact in a double, and so is every power of ten
// up to 10^22. Dividing one by the other is one correctly rounded operation only
// where doubles are computed as doubles: the x87 unit of a 32-bit build divides
// in extended precision and rounds a second time when storing the result.
constexpr bool DoubleDivisionRoundsOnce = FLT_EVAL_METHOD == 0;
constexpr std::uint64_t MaxExactMantissa = std::uint64_t { 1 } << 53;
constexpr std::array<double, 23> ExactPowersOfTen = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

class TLocaleChangeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::LocaleChange)
            RefreshRegionalSeparators();
        return false;
    }
};

} // namespace

double AlertTextToDouble(std::string_view text)
{
    constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();
    std::string_view rest = text;
    while (!rest.empty() && IsSpace(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsSpace(rest.back()))
        rest.remove_suffix(1);
    // One sign at most; the standard reader takes a "-" but not a "+".
    const bool plus = rest.starts_with('+');
    if (plus)
        rest.remove_prefix(1);
    const std::string_view number = rest;
    if (!plus && rest.starts_with('-'))
        rest.remove_prefix(1);

    // Only ASCII digits, one decimal separator and an exponent pass; anything
    // else (letters, group separators) is refused here, before the reader.
    // Meanwhile the digits are gathered for the common short number.
    const std::string& decimal = DecimalSeparator();
    std::size_t userSeparatorAt = std::string_view::npos;
    bool point = false;
    bool exponent = false;
    int mantissaDigits = 0;
    int exponentDigits = 0;
    std::uint64_t mantissa = 0;
    int fractionDigits = 0;
    bool mantissaExact = true;
    while (!rest.empty()) {
        const char c = rest.front();
        std::size_t length = 1;
        if (c >= '0' && c <= '9') {
            ++(exponent ? exponentDigits : mantissaDigits);
            if (!exponent && mantissaExact) {
                if (mantissa >= MaxExactMantissa / 10) {
                    mantissaExact = false;
                } else {
                    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
                    fractionDigits += point ? 1 : 0;
                }
            }
        } else if (!point && !exponent && c == '.') {
            point = true;
        } else if (!point && !exponent && !decimal.empty() && rest.starts_with(decimal)) {
            point = true;
            length = decimal.size();
            userSeparatorAt = number.size() - rest.size();
        } else if (!exponent && mantissaDigits > 0 && (c == 'e' || c == 'E')) {
            exponent = true;
            if (rest.size() > 1 && (rest[1] == '+' || rest[1] == '-'))
                length = 2;
        } else {
            return NotANumber;
        }
        rest.remove_prefix(length);
    }
    if (mantissaDigits == 0 || (exponent && exponentDigits == 0))
        return NotANumber;

    // Digits that fit in a double's 53 bits over a power of ten that is itself
    // exact: one correctly rounded division gives what the reader would.
    if (DoubleDivisionRoundsOnce && !exponent && mantissaExact
        && fractionDigits < static_cast<int>(ExactPowersOfTen.size())) {
        const double value = static_cast<double>(mantissa) / ExactPowersOfTen[static_cast<std::size_t>(fractionDigits)];
        return number.starts_with('-') ? -value : value;
    }

    // Read in place unless the user's own separator has to become a ".".
    std::string rewritten;
    std::string_view readable = number;
    if (userSeparatorAt != std::string_view::npos) {
        rewritten.append(number.substr(0, userSeparatorAt)).push_back('.');
        rewritten.append(number.substr(userSeparatorAt + decimal.size()));
        readable = rewritten;
    }
    // The reader refuses values beyond the range of a double itself.
    double value = NotANumber;
    const auto [end, error] = std::from_chars(readable.data(), readable.data() + readable.size(), value);
    if (error != std::errc() || end != readable.data() + readable.size())
        return NotANumber;
    return value;
}

int AlertTextToInteger(std::string_view text, int defaultValue)
{
    return ParseConfigInteger(text, defaultValue);
}

double AlertDouble(const tHashTable& table, std::string_view key)
{
    return AlertTextToDouble(table.Get(key));
}

int AlertInteger(const tHashTable& table, std::string_view key)
{
    return AlertTextToInteger(table.Get(key));
}

const TRegionalNumberSymbols& RegionalNumberSymbols()
{
    return NumberSymbols();
}

void RefreshRegionalSeparators()
{
    DecimalSeparator() = ToSystemText(QLocale().decimalPoint());
    NumberSymbols() = ReadNumberSymbols();
}

void WatchLocaleChanges(QCoreApplication& application)
{
    application.installEventFilter(new TLocaleChangeFilter(&application));
}
