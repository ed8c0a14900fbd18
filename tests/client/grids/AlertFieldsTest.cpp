/*
 * Checks how the text of alert fields becomes numbers. Integers that cannot be read give 0 and
 * doubles give NaN, so a caller can tell a missing double from a zero but not a missing integer.
 * The decimal reader is compared bit for bit with std::from_chars, on chosen edge cases and on
 * generated texts. The last tests change the default locale, because the reader also accepts the
 * user's decimal comma and remembers it until it is told of a change.
 */
#include "AlertFields.h"

#include "KeyValueParsing.h"
#include "StringStringHashtables.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct IntegerCase {
    std::string text;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntegerCase. Failures then show the quoted text, blanks included.
void PrintTo(const IntegerCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class AlertIntegerTest : public ::testing::TestWithParam<IntegerCase> { };

TEST_P(AlertIntegerTest, ReadsConfigurationStyleIntegers)
{
    EXPECT_EQ(AlertTextToInteger(GetParam().text), GetParam().expected);
}

// Leading blanks and one sign may come before the digits; $, 0x or x marks hexadecimal, so "-$10"
// is -16. Hexadecimal fills all 32 bits, which makes $FFFFFFFF -1, while a ninth digit no longer
// fits and gives 0. Anything after the digits, even a blank, also gives 0. The smallest int is
// written as a subtraction because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Cases, AlertIntegerTest,
    ::testing::Values(IntegerCase { "", 0 }, IntegerCase { "42", 42 }, IntegerCase { "  -17", -17 },
        IntegerCase { "+8", 8 }, IntegerCase { "$FF", 255 }, IntegerCase { "0x0000ff", 255 },
        IntegerCase { "xA", 10 }, IntegerCase { "-$10", -16 }, IntegerCase { "2147483647", 2147483647 },
        IntegerCase { "-2147483648", -2147483647 - 1 }, IntegerCase { "2147483648", 0 },
        IntegerCase { "$FFFFFFFF", -1 }, IntegerCase { "$100000000", 0 }, IntegerCase { "12 ", 0 },
        IntegerCase { "1.5", 0 }, IntegerCase { "-", 0 }, IntegerCase { "$", 0 }, IntegerCase { "12abc", 0 },
        IntegerCase { "FF", 0 }, IntegerCase { "\t7", 7 }, IntegerCase { " \t-$1F", -31 },
        IntegerCase { "7\t", 0 }));

TEST(AlertFieldsTest, ReadsValuesFromTheTable)
{
    tHashTable table(0);
    ParseKeyValues("last=12.5&volume=1200&bad=1.2.3&neg=-0.25&count=x", table);
    EXPECT_EQ(AlertDouble(table, "last"), 12.5);
    EXPECT_EQ(AlertDouble(table, "neg"), -0.25);
    EXPECT_TRUE(std::isnan(AlertDouble(table, "bad")));
    EXPECT_TRUE(std::isnan(AlertDouble(table, "absent")));
    EXPECT_EQ(AlertInteger(table, "volume"), 1200);
    // A value that is no number and a field that is absent look the same to the caller.
    EXPECT_EQ(AlertInteger(table, "count"), 0);
    EXPECT_EQ(AlertInteger(table, "absent"), 0);
    // No thousands separators in alert numbers.
    EXPECT_TRUE(std::isnan(AlertTextToDouble("1,234.5")));
}

struct DoubleCase {
    std::string text;
    double expected; // NaN: not a number
};

void ExpectReads(const std::vector<DoubleCase>& cases)
{
    for (const DoubleCase& c : cases) {
        const double value = AlertTextToDouble(c.text);
        // NaN is unequal even to itself, so an expected NaN cannot go through EXPECT_EQ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << '"' << c.text << "\" read as " << value;
        else
            EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

// Has to stay above the table that copies it: globals in one source file are initialised in the
// order they are defined.
const double NotANumber = std::nan("");

// Numbers that are never read, whatever the user's separators.
const std::vector<DoubleCase> Unreadable = { { "inf", NotANumber }, { "-inf", NotANumber },
    { "INF", NotANumber }, { "Infinity", NotANumber }, { "nan", NotANumber }, { "NaN", NotANumber },
    { "1e309", NotANumber }, { "-1e400", NotANumber },
    { "179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000",
        NotANumber },
    { "0x1p3", NotANumber }, { "1.2.3", NotANumber }, { ".", NotANumber }, { "-", NotANumber },
    { "1e", NotANumber }, { "e5", NotANumber }, { "1 000", NotANumber }, { "12abc", NotANumber },
    { "+-5", NotANumber }, { "-+5", NotANumber }, { "++5", NotANumber }, { "--5", NotANumber } };

TEST(AlertFieldsTest, ReadsServerNumbersAndRefusesWhatIsNotAFiniteNumber)
{
    ExpectReads(Unreadable);
    // A leading plus and blanks around the number are fine, and so is the largest finite double.
    // The commas are refused because no comma locale is in force here.
    ExpectReads(
        { { "101.5", 101.5 }, { "-0.25", -0.25 }, { "+3", 3 }, { " 7.5 ", 7.5 }, { ".5", 0.5 }, { "2.", 2 },
            { "1.5e3", 1500 }, { "1E-2", 0.01 }, { "1.7976931348623157e308", 1.7976931348623157e308 },
            { "1,5", NotANumber }, { "1,234", NotANumber } });
}

TEST(AlertFieldsTest, ReadsPlainDecimalsExactlyAsTheStandardReader)
{
    // Short numbers take a quicker path than the standard reader; both must
    // give the same double to the last bit, at the edges of that path too.
    std::vector<std::string> texts = { "0", "-0", "0.1", "0.3", "2.675", "9007199254740991", "9007199254740992",
        "9007199254740993", "900719925474099.1", "1234567890123456789", "0.0000000000000000000001",
        "0.00000000000000000000001", "1.0000000000000000000001", "123456.7890123456", "-99999999999999.99" };
    // A fixed start value gives the same texts on every run, so a failure can be repeated.
    std::uint32_t scrambled = 2024;
    const auto next = [&scrambled](std::uint32_t below) {
        scrambled = scrambled * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out
        // before the remainder is taken.
        return (scrambled >> 8) % below;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t digits = 1 + next(24);
        std::string text = next(4) == 0 ? "-" : "";
        // Five digits with the point at 2 give a text like 12.345. At 0 or 5 no point is written,
        // so whole numbers turn up as well.
        const std::uint32_t pointAt = next(digits + 1);
        for (std::uint32_t d = 0; d < digits; ++d) {
            if (d == pointAt && d > 0)
                text += '.';
            text += static_cast<char>('0' + next(10));
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        // from_chars ignores the locale and takes no leading plus or blanks, which is why the
        // texts carry at most a minus.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const double value = AlertTextToDouble(text);
        // Comparing bytes also tells -0 from 0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << '"' << text << "\" read as " << value;
    }
}

// Sets the default locale as the user's regional settings and tells the
// application so, as the platform does when the user changes them.
class RegionalSettingsTest : public ::testing::Test {
protected:
    // Needs the application object to exist already; from here on its locale events reach the
    // number reader.
    static void SetUpTestSuite() { WatchLocaleChanges(*QCoreApplication::instance()); }
    void TearDown() override { UseLocale(m_previous); }

    static void UseLocale(const QLocale& locale)
    {
        // Setting the default locale sends no event by itself. sendEvent delivers it before
        // returning, so the next number is read with the new separator.
        QLocale::setDefault(locale);
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }

    // A default-constructed QLocale is a copy of the current default, taken here before the test
    // body changes it.
    QLocale m_previous;
};

TEST_F(RegionalSettingsTest, CommaDecimalDesktopsReadTheServersPointAndTheirOwnComma)
{
    UseLocale(QLocale(QLocale::German, QLocale::Germany));
    ExpectReads(Unreadable);
    // The point stays a decimal point even where it groups thousands: "1.234" is 1.234, not 1234.
    // One number may not use both signs.
    ExpectReads({ { "101.5", 101.5 }, { "101,5", 101.5 }, { "-0,25", -0.25 }, { "1.234", 1.234 },
        { "1.234,5", NotANumber }, { "1,2,3", NotANumber }, { "1,5e2", 150 } });

    UseLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Going back must also forget the comma.
    ExpectReads({ { "101.5", 101.5 }, { "101,5", NotANumber } });
}

TEST_F(RegionalSettingsTest, TheSeparatorIsReadAgainOnlyWhenTheLocaleChanges)
{
    ASSERT_TRUE(std::isnan(AlertTextToDouble("1,5")));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The default has changed but nobody has told the reader, so it still refuses the comma.
    EXPECT_TRUE(std::isnan(AlertTextToDouble("1,5")));
    RefreshRegionalSeparators();
    EXPECT_EQ(AlertTextToDouble("1,5"), 1.5);
}

} // namespace
