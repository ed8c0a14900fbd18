/*
 * Checks how integers, port numbers and INI text are parsed, against literal expected values. The
 * two parser tests run through tables of text and result. The file tests write raw bytes to a
 * temporary directory through the fixture, construct a TIniFile on that path and query it by
 * section and key. The reader takes its content at construction, so a test has to write the file
 * before it builds the reader.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// Writes the bytes to a file in a fresh temporary directory.
class IniFileTest : public ::testing::Test {
protected:
    // Truncating lets a test call this twice, the second content replacing the first at the same
    // path. Without text mode the line endings go out as the test chose them. The local QFile is
    // flushed and closed on return, so a reader built from the returned path sees the full
    // content.
    QString Write(const std::string& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("Mevra.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    // Removed with its contents when the fixture ends. gtest builds a new fixture for each test,
    // so no file carries over to the next one.
    QTemporaryDir m_dir;
};

} // namespace

TEST(ParseConfigInteger, Cases)
{
    // No valid row yields -7, so a returned default cannot be mistaken for a parsed number.
    const int d = -7; // the caller's default
    // Hex digits fill 32 bits and are taken as signed, so $FFFFFFFF gives -1, while $100000000
    // needs a 33rd bit and falls back. Decimal text must fit the signed range. Blanks may lead but
    // not trail, and a sign goes before the hex prefix, not after it. The lowest value is spelled
    // -2147483647 - 1 because 2147483648 itself does not fit an int.
    const std::vector<std::pair<std::string, int>> cases = {
        { "0", 0 },
        { "42", 42 },
        { "  42", 42 },
        { "\t-42", -42 },
        { "+42", 42 },
        { "007", 7 },
        { "$0000FF", 255 },
        { "0x0000FF", 255 },
        { "0X00ff", 255 },
        { "xFF", 255 },
        { "XfF", 255 },
        { "-$10", -16 },
        { "16777215", 16777215 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "$7FFFFFFF", 2147483647 },
        { "$FFFFFFFF", -1 },
        { "", d },
        { "   ", d },
        { "-", d },
        { "$", d },
        { "0x", d },
        { "12 ", d },
        { "12abc", d },
        { "1.5", d },
        { "- 5", d },
        { "$G0", d },
        { "0x-1", d },
        { "2147483648", d },
        { "-2147483649", d },
        { "$100000000", d },
        { "99999999999999999999", d },
        { "white", d },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseConfigInteger(text, d), expected) << '"' << text << '"';
}

// The length counts as well as the value: 08080 has five digits and passes as 8080, while 000080
// has six and is refused although it amounts to 80.
TEST(ParsePort, OnlyDecimalDigitsForANumberFrom1To65535)
{
    const std::vector<std::pair<std::string, int>> cases = { { "1", 1 }, { "9339", 9339 }, { "65535", 65535 },
        { "08080", 8080 }, { "0", 0 }, { "65536", 0 }, { "99999", 0 }, { "000080", 0 }, { "", 0 }, { "+80", 0 },
        { " 80", 0 }, { "80 ", 0 }, { "$50", 0 }, { "-1", 0 } };
    // A missing result is folded into 0, which lies outside the accepted range, so one int column
    // can describe both outcomes.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParsePort(text).value_or(0), expected) << '"' << text << '"';
}

TEST_F(IniFileTest, ReadsSectionsKeysAndValuesAsTheFileGivesThem)
{
    // Each line probes a rule: text before the first header belongs to no section, a leading
    // semicolon makes a comment, and blanks around names and values are trimmed. The value starts
    // after the first equals sign, so it may contain another. The header [general] reopens
    // [General]: debug is added there, while both later titles lose to the first.
    const QString path = Write("ignored=before any section\r\n"
                               "[General]\r\n"
                               "; title=commented out\r\n"
                               "  title  =  My Alerts = best  \r\n"
                               "window count=2\r\n"
                               "no equals sign here\r\n"
                               "Title=second one loses\r\n"
                               "empty=\r\n"
                               "[ Alert Window 0 ]\n"
                               "color=$0000FF\n"
                               "subscription=\xe9t\xe9\n"
                               "[general]\n"
                               "debug=1\n"
                               "title=also loses\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("General", "title", "x"), "My Alerts = best");
    EXPECT_EQ(ini.ReadString("GENERAL", "TITLE", "x"), "My Alerts = best");
    EXPECT_EQ(ini.ReadInteger("general", "Window Count", 0), 2);
    EXPECT_EQ(ini.ReadString("General", "debug", "0"), "1");
    // A key with nothing after its equals sign is present, so it yields the empty text; the
    // default is for a key that is absent.
    EXPECT_EQ(ini.ReadString("General", "empty", "default"), "");
    EXPECT_TRUE(ini.ValueExists("General", "empty"));
    EXPECT_FALSE(ini.ValueExists("General", "ignored"));
    EXPECT_FALSE(ini.ValueExists("General", "no equals sign here"));
    EXPECT_FALSE(ini.ValueExists("General", "; title"));
    EXPECT_EQ(ini.ReadString("General", "missing", "default"), "default");

    EXPECT_TRUE(ini.SectionExists("alert window 0"));
    EXPECT_EQ(ini.ReadInteger("Alert Window 0", "color", 16777215), 255);
    // Bytes above 127 come back unchanged. A lone \xe9 is not valid UTF-8, so decoding the file as
    // UTF-8 and encoding it again would alter it.
    EXPECT_EQ(ini.ReadString("Alert Window 0", "subscription", ""), "\xe9t\xe9");
    EXPECT_FALSE(ini.SectionExists("Alert Window 1"));
    EXPECT_EQ(ini.ReadInteger("Alert Window 1", "color", 16777215), 16777215);
}

TEST_F(IniFileTest, ReadIntegerFallsBackToTheDefault)
{
    // The text "white" and an empty value end in the default just as an absent key does. For count
    // the blanks must be trimmed before the number is parsed, since ParseConfigInteger refuses "12
    // " by itself.
    const TIniFile ini(Write("[W]\ncolor=white\nempty=\ncount= 12 \n"));
    EXPECT_EQ(ini.ReadInteger("W", "color", 16777215), 16777215);
    EXPECT_EQ(ini.ReadInteger("W", "empty", 3), 3);
    EXPECT_EQ(ini.ReadInteger("W", "absent", 4), 4);
    EXPECT_EQ(ini.ReadInteger("W", "count", 0), 12);
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNeverCreated)
{
    // Nothing is written at this path, so the last check shows whether constructing or querying
    // the reader left a file behind.
    const QString path = m_dir.filePath(QStringLiteral("absent.ini"));
    const TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("General"));
    EXPECT_EQ(ini.ReadString("General", "title", "Trading Alerts"), "Trading Alerts");
    EXPECT_EQ(ini.ReadInteger("General", "window count", 0), 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, ContentIsReadOnceAtConstruction)
{
    const QString path = Write("[General]\ntitle=first\n");
    const TIniFile ini(path);
    // Same path, new content: the reader built earlier must go on answering from the first text,
    // while one built afterwards sees the second.
    Write("[General]\ntitle=second\n");
    EXPECT_EQ(ini.ReadString("General", "title", ""), "first");
    EXPECT_EQ(TIniFile(path).ReadString("General", "title", ""), "second");
}

TEST_F(IniFileTest, AByteOrderMarkBeforeTheFirstSectionIsSkipped)
{
    // Left in place, the three bytes would stand before the bracket, and the first line would no
    // longer start like a section header.
    const TIniFile ini(Write("\xEF\xBB\xBF[General]\r\nwindow count=2\r\n"));
    EXPECT_TRUE(ini.SectionExists("General"));
    EXPECT_EQ(ini.ReadInteger("General", "window count", 0), 2);
    // Anywhere else the bytes are text like any other.
    const TIniFile later(Write("[General]\ntitle=\xEF\xBB\xBFMorning\n"));
    EXPECT_EQ(later.ReadString("General", "title", ""), "\xEF\xBB\xBFMorning");
}

TEST_F(IniFileTest, OnePairOfMatchingQuotesAroundAValueIsRemoved)
{
    // Blanks outside the quotes go first, then one pair of quotes: title loses its trailing blank,
    // but the two blanks inside the quotes of blank survive. A quote without a partner, two
    // different quotes, or quotes in the middle of the text form no pair and stay.
    const TIniFile ini(Write("[W]\n"
                             "title = \"Morning Scan\" \n"
                             "suffix='-2'\n"
                             "blank=\"  \"\n"
                             "empty=\"\"\n"
                             "twice=\"\"x\"\"\n"
                             "mixed=\"x'\n"
                             "open=\"x\n"
                             "one=\"\n"
                             "inner=a \"b\" c\n"
                             "count=\"12\"\n"));
    EXPECT_EQ(ini.ReadString("W", "title", ""), "Morning Scan");
    EXPECT_EQ(ini.ReadString("W", "suffix", ""), "-2");
    EXPECT_EQ(ini.ReadString("W", "blank", "x"), "  ");
    EXPECT_EQ(ini.ReadString("W", "empty", "x"), "");
    EXPECT_EQ(ini.ReadString("W", "twice", ""), "\"x\"");
    EXPECT_EQ(ini.ReadString("W", "mixed", ""), "\"x'");
    EXPECT_EQ(ini.ReadString("W", "open", ""), "\"x");
    // The single quote is both the first and the last character here, so removing a pair needs a
    // length of at least two.
    EXPECT_EQ(ini.ReadString("W", "one", ""), "\"");
    EXPECT_EQ(ini.ReadString("W", "inner", ""), "a \"b\" c");
    EXPECT_EQ(ini.ReadInteger("W", "count", 0), 12);
}
