/*
 * Checks how the text of one grid cell is formatted, shortened, placed and clipped. The expected
 * strings depend on counting characters, so the fixture uses a fixed-pitch font and Cell(n) makes
 * a painter whose text area is exactly n characters wide. Formatting tests compare the returned
 * strings, while drawing tests read the pixels back from the fixture's image, which must be
 * refilled between drawings because they all share it. The default locale is shared by the whole
 * process, and the strings with comma separators rely on it being US English.
 */
#include "GridCellPainter.h"
#include "AlertFields.h"
#include "GridRender.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace {

// A painter on a black image, in a fixed-pitch font, with a text area of a
// whole number of characters.
class CellFixture : public ::testing::Test {
protected:
    // The font has to be set before Width(1) is called, since the width is measured with whatever
    // font the painter holds at that moment.
    CellFixture()
        : m_image(400, 40, QImage::Format_RGB32)
    {
        m_image.fill(Qt::black);
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setFont(FixedPitchTestFont());
        m_charWidth = Width(1);
    }

    // The width of n characters of the font.
    int Width(int chars) const
    {
        // Measures a whole run of zeros instead of multiplying one width, so the result is the
        // advance of a string of that length. Zero characters give width 0, which Cell(0) uses for
        // an area without room for anything.
        return m_painter->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0')));
    }
    ~CellFixture() override { m_painter->end(); }

    // The extra pixels may be negative: Cell(6, -1) is one pixel too narrow for six characters,
    // which tests the exact boundary of a fit.
    TGridCellPainter Cell(int chars, int extraPixels = 0)
    {
        return TGridCellPainter(*m_painter, QRect(10, 5, Width(chars) + extraPixels, 24), ColorWhite);
    }

    QImage m_image;
    // Declared after the image it paints on, so it is also destroyed before it; a QPainter must
    // not outlive its device.
    std::unique_ptr<QPainter> m_painter;
    int m_charWidth = 0;
};

struct FixedCase {
    double x;
    int decimals;
    bool thousands;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FixedCase. Without it a failing case would be listed as raw bytes.
void PrintTo(const FixedCase& c, std::ostream* os)
{
    *os << c.x << " with " << c.decimals << " decimals";
}

class FormatFixedTest : public ::testing::TestWithParam<FixedCase> { };

TEST_P(FormatFixedTest, RoundsHalvesAwayFromZero)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(TGridCellPainter::FormatFixed(c.x, c.decimals, c.thousands), QString::fromLatin1(c.expected))
        << c.x;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatFixedTest,
    ::testing::Values(FixedCase { 12, 2, false, "12.00" }, FixedCase { 12.3, 2, false, "12.30" },
        FixedCase { -0.05, 2, false, "-0.05" }, FixedCase { 0.125, 2, false, "0.13" },
        FixedCase { -0.125, 2, false, "-0.13" }, FixedCase { 2, 1, false, "2.0" },
        FixedCase { 0.25, 1, false, "0.3" }, FixedCase { -0.25, 1, false, "-0.3" },
        FixedCase { 2.5, 0, false, "3" }, FixedCase { -2.5, 0, false, "-3" },
        // As written in the alert, not as the nearest binary value.
        FixedCase { 1.005, 2, false, "1.01" }, FixedCase { 9.995, 2, false, "10.00" },
        FixedCase { -13, 1, false, "-13.0" }, FixedCase { -0.001, 2, false, "0.00" },
        FixedCase { 1e-7, 2, false, "0.00" }, FixedCase { 1234567.891, 2, false, "1234567.89" },
        FixedCase { 1234567.891, 2, true, "1,234,567.89" }, FixedCase { 999.5, 0, true, "1,000" },
        FixedCase { 123456789012.0, 0, true, "123,456,789,012" }));

TEST(FormatFixedLocaleTest, UsesTheUsersSeparators)
{
    // As a change of the regional settings does, with its LocaleChange.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The refresh follows each change of the default locale, so that formatting and parsing work
    // with the separators of the new one.
    RefreshRegionalSeparators();
    const QString formatted = TGridCellPainter::FormatFixed(1234.5, 2, true);
    const double parsed = AlertTextToDouble("1,5");
    // The results were taken under the German locale and are compared only after US English is
    // back, because the other tests expect a comma between thousands and a point before decimals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    RefreshRegionalSeparators();
    EXPECT_EQ(formatted, QStringLiteral("1.234,50"));
    EXPECT_EQ(parsed, 1.5);
}

TEST_F(CellFixture, NumberFormatsFallBackToDotsWhenTooWide)
{
    // Each pair takes the exact width of the text and then one character less: "12.00" needs five.
    // Numbers are replaced as a whole, never cut, since a shortened number would read as another
    // value. The dots come back even where they do not fit themselves, as in Cell(2).
    EXPECT_EQ(Cell(5).FormatPrice(12), QStringLiteral("12.00"));
    EXPECT_EQ(Cell(4).FormatPrice(12), QStringLiteral("..."));
    EXPECT_EQ(Cell(3).FormatTenths(2), QStringLiteral("2.0"));
    EXPECT_EQ(Cell(2).FormatTenths(2), QStringLiteral("..."));
    EXPECT_EQ(Cell(6).FormatPercent(-1.25), QStringLiteral("-1.25%"));
    EXPECT_EQ(Cell(5).FormatPercent(-1.25), QStringLiteral("..."));
}

struct VolumeCase {
    qint64 n;
    int chars;
    const char* expected;
};

void PrintTo(const VolumeCase& c, std::ostream* os)
{
    *os << c.n << " in " << c.chars << " characters";
}

// CellFixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FormatVolumeTest : public CellFixture, public ::testing::WithParamInterface<VolumeCase> { };

TEST_P(FormatVolumeTest, AbbreviatesOnlyWhenTooWide)
{
    const VolumeCase& c = GetParam();
    EXPECT_EQ(Cell(c.chars).FormatVolume(c.n), QString::fromLatin1(c.expected));
}

// Decimals are given up one at a time until the text fits. For 12345678, six characters hold
// 12.35M, five hold 12.3M and four only 12M. If even the form without decimals is too wide, the
// dots appear: 46K needs three characters, so two are not enough for 45600. 999 has no abbreviated
// form and goes straight to dots.
INSTANTIATE_TEST_SUITE_P(Cases, FormatVolumeTest,
    ::testing::Values(VolumeCase { 1234567, 9, "1,234,567" }, VolumeCase { 1234567, 8, "1.23M" },
        VolumeCase { 1234567, 5, "1.23M" }, VolumeCase { 1234567, 4, "1.2M" },
        VolumeCase { 1234567, 2, "1M" }, VolumeCase { 1234567, 1, "..." }, VolumeCase { 999, 3, "999" },
        VolumeCase { 999, 2, "..." }, VolumeCase { 45600, 6, "45,600" }, VolumeCase { 45600, 5, "45.6K" },
        VolumeCase { 45600, 4, "46K" }, VolumeCase { 45600, 2, "..." }, VolumeCase { 12345678, 6, "12.35M" },
        VolumeCase { 12345678, 5, "12.3M" }, VolumeCase { 12345678, 4, "12M" },
        VolumeCase { 1250000, 4, "1.3M" }, VolumeCase { 1000, 5, "1,000" }, VolumeCase { 1000, 4, "1.0K" }));

TEST_F(CellFixture, FormatScaledKeepsThousandsSeparators)
{
    // In seven characters neither "1,234.50K" (nine) nor "1,234.5K" (eight) fits, so the decimals
    // go and the half rounds up to 1,235K.
    EXPECT_EQ(Cell(20).FormatScaled(1234.5, QLatin1Char('K')), QStringLiteral("1,234.50K"));
    EXPECT_EQ(Cell(7).FormatScaled(1234.5, QLatin1Char('K')), QStringLiteral("1,235K"));
}

TEST_F(CellFixture, FitTextKeepsLeadingCharactersThatFitWithTheDots)
{
    // Text that fits exactly is left alone. One character more costs three places for the dots, so
    // of five only two remain for "AB".
    EXPECT_EQ(Cell(5).FitText(QStringLiteral("ABCDE")), QStringLiteral("ABCDE"));
    EXPECT_EQ(Cell(5).FitText(QStringLiteral("ABCDEF")), QStringLiteral("AB..."));
    // One pixel short of a third character keeps two.
    EXPECT_EQ(Cell(6, -1).FitText(QStringLiteral("ABCDEFGH")), QStringLiteral("AB..."));
    EXPECT_EQ(Cell(3).FitText(QStringLiteral("ABCD")), QStringLiteral("..."));
    EXPECT_EQ(Cell(0).FitText(QStringLiteral("A")), QStringLiteral("..."));
    EXPECT_FALSE(Cell(5).TooWide(QStringLiteral("ABCDE")));
    EXPECT_TRUE(Cell(5, -1).TooWide(QStringLiteral("ABCDE")));
}

struct AreaCase {
    QRect cell;
    bool header3D;
    QRect expected;
};

void PrintTo(const AreaCase& c, std::ostream* os)
{
    *os << "width " << c.cell.width() << (c.header3D ? " header" : " data");
}

class TextAreaTest : public ::testing::TestWithParam<AreaCase> { };

TEST_P(TextAreaTest, AppliesBevelAndMargins)
{
    EXPECT_EQ(TGridCellPainter::TextAreaOf(GetParam().cell, GetParam().header3D), GetParam().expected);
}

// The bevel comes off first, one pixel on each side of a header, and then three pixels of margin
// left and right if at least 15 pixels of width remain. A header of 16 leaves 14 and gets no
// margin, while one of 17 leaves 15 and ends up 9 wide, starting at 1 + 3 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, TextAreaTest,
    ::testing::Values(AreaCase { QRect(0, 0, 14, 20), false, QRect(0, 0, 14, 20) },
        AreaCase { QRect(0, 0, 15, 20), false, QRect(3, 0, 9, 20) },
        AreaCase { QRect(0, 0, 16, 20), true, QRect(1, 1, 14, 18) },
        AreaCase { QRect(0, 0, 17, 20), true, QRect(4, 1, 9, 18) },
        AreaCase { QRect(10, 10, 64, 24), false, QRect(13, 10, 58, 24) },
        // A column dragged to one or no pixel leaves an empty area, never a negative one.
        AreaCase { QRect(5, 0, 1, 20), true, QRect(6, 1, 0, 18) },
        AreaCase { QRect(5, 0, 0, 20), true, QRect(6, 1, 0, 18) },
        AreaCase { QRect(5, 0, 0, 1), true, QRect(6, 1, 0, 0) }));

TEST_F(CellFixture, AnEmptyTextAreaDrawsNothing)
{
    // One pixel less the two of the bevel is clamped to a width of 0. The text is white on black,
    // so a single stray glyph pixel would be counted.
    const QRect area = TGridCellPainter::TextAreaOf(QRect(50, 5, 1, 24), true);
    TGridCellPainter cell(*m_painter, area, ColorWhite);
    cell.DrawLeftAligned(cell.FitText(QStringLiteral("ABC")));
    cell.DrawRightAligned(cell.FormatPrice(12.5));
    cell.DrawCentered(cell.FormatVolume(1234567));
    EXPECT_EQ(CountPixelsNot(m_image, m_image.rect(), Qt::black), 0);
}

TEST_F(CellFixture, HugeNumbersFormatInFullOrAsDots)
{
    const QString huge = TGridCellPainter::FormatFixed(1e300, 2, false);
    // 1e300 has 301 digits before the point, and ".00" adds three characters.
    EXPECT_EQ(huge.size(), 301 + 3);
    EXPECT_TRUE(huge.startsWith(QStringLiteral("1000")));
    EXPECT_TRUE(huge.endsWith(QStringLiteral(".00")));
    // The largest double has 309 digits, a multiple of three, so the first group is a full 179.
    const QString largest = TGridCellPainter::FormatFixed(-std::numeric_limits<double>::max(), 2, true);
    EXPECT_TRUE(largest.startsWith(QStringLiteral("-179,769,313")));
    EXPECT_EQ(Cell(8).FormatPrice(1e300), QStringLiteral("..."));
    EXPECT_EQ(Cell(8).FormatTenths(-1e300), QStringLiteral("..."));
    EXPECT_EQ(Cell(8).FormatScaled(1e300, QLatin1Char('M')), QStringLiteral("..."));
}

TEST_F(CellFixture, PlacementStaysInsideTheTextArea)
{
    const QRect area(10, 5, Width(6), 24);
    {
        TGridCellPainter cell(*m_painter, area, ColorWhite);
        cell.DrawRightAligned(QStringLiteral("AB"));
    }
    const QRect right = InkBounds(m_image, m_image.rect(), Qt::black);
    // QRect::right() is left + width - 1, so text of two characters starts at right() + 1 - 2 *
    // m_charWidth; the bound allows one pixel of slack.
    EXPECT_GE(right.left(), area.right() - 2 * m_charWidth);
    EXPECT_LE(right.right(), area.right());

    m_image.fill(Qt::black);
    {
        TGridCellPainter cell(*m_painter, area, ColorWhite);
        cell.DrawCentered(QStringLiteral("AB"));
    }
    const QRect centred = InkBounds(m_image, m_image.rect(), Qt::black);
    // Two characters centred in six leave two free on each side, so the ink lies between two and
    // four character widths from the left edge.
    EXPECT_GE(centred.left(), area.left() + 2 * m_charWidth - 1);
    EXPECT_LE(centred.right(), area.left() + 4 * m_charWidth);

    // Too wide: starts at the left edge and is clipped, whatever the alignment.
    m_image.fill(Qt::black);
    {
        TGridCellPainter cell(*m_painter, area, ColorWhite);
        cell.DrawRightAligned(QStringLiteral("WWWWWWWWWWWW"));
    }
    const QRect clipped = InkBounds(m_image, m_image.rect(), Qt::black);
    EXPECT_LT(clipped.left(), area.left() + m_charWidth);
    EXPECT_TRUE(area.contains(clipped));
}

TEST_F(CellFixture, TextIsTransparentAndInTheTextColour)
{
    m_image.fill(QColor(0, 0, 255));
    // Large glyphs have strokes thick enough to contain fully covered pixels, not just blended
    // edges. m_charWidth still belongs to the former font, so the rectangles here are given in
    // pixels.
    m_painter->setFont(FixedPitchTestFont(28));
    {
        // The colour number keeps red in its lowest byte: 0x00FFFF is red and green, hence the
        // yellow expected below.
        TGridCellPainter cell(*m_painter, QRect(10, 5, 100, 34), 0x00FFFF);
        cell.DrawLeftAligned(QStringLiteral("MMMM"));
    }
    // Only glyph pixels change; full-coverage glyph pixels are pure yellow.
    EXPECT_TRUE(AreaContains(m_image, QRect(10, 5, 100, 34), QColor(255, 255, 0)));
    // The corner of the text area keeps the blue, which an opaque text background would have
    // painted over.
    EXPECT_EQ(PixelColor(m_image, QPoint(10, 5)), QColor(0, 0, 255));
}

// A huge alert value costs no more to measure and draw than one that just
// overflows its cell: only what the text area could show reaches the painter,
// and what the cell shows does not change.
TEST_F(CellFixture, HugeTextIsCutToWhatTheAreaCouldShowBeforeDrawing)
{
    const QRect area(10, 5, Width(6), 24);
    const std::string huge = std::string(1 << 20, 'W') + "END";
    // Forty characters already overflow an area of six, so this short text must look exactly like
    // the one of over a million.
    const std::string overflowing = huge.substr(0, 40);
    using Routine = std::function<void(TGridCellPainter&, const std::string&)>;
    const struct {
        const char* name;
        Routine draw;
    } routines[] = {
        { "left",
            [](TGridCellPainter& cell, const std::string& s) {
                cell.DrawLeftAligned(cell.FromAlertText(s));
            } },
        { "right",
            [](TGridCellPainter& cell, const std::string& s) {
                cell.DrawRightAligned(cell.FromAlertText(s));
            } },
        { "centred",
            [](TGridCellPainter& cell, const std::string& s) { cell.DrawCentered(cell.FromAlertText(s)); } },
        { "fitted",
            [](TGridCellPainter& cell, const std::string& s) {
                cell.DrawLeftAligned(
                    cell.FitText(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()))));
            } },
    };
    // Records the text that reaches the painter instead of drawing it. It is declared before its
    // QPainter so that the painter is destroyed first.
    TextRecordingDevice device(m_image.size());
    QPainter recorder(&device);
    recorder.setFont(FixedPitchTestFont());
    for (const auto& routine : routines) {
        device.Clear();
        {
            TGridCellPainter cell(recorder, area, ColorWhite);
            EXPECT_TRUE(cell.TooWide(QString::fromLatin1(huge.data(), static_cast<qsizetype>(huge.size()))));
            routine.draw(cell, huge);
        }
        // Without this lower bound, a routine that drew nothing at all would meet the upper one.
        EXPECT_GT(device.DrawnLength(), 0) << routine.name;
        // The limit grows with the pixels of the area, not with the text. With characters 8 pixels
        // wide the area is 48 wide and the limit 4 * 49 = 196, against 1,048,579 characters in the
        // text.
        EXPECT_LE(device.DrawnLength(), 4 * (area.width() + 1)) << routine.name;

        m_image.fill(Qt::black);
        {
            TGridCellPainter cell(*m_painter, area, ColorWhite);
            routine.draw(cell, overflowing);
        }
        // The copy has pixels of its own, so refilling the shared image for the second drawing
        // leaves it intact.
        const QImage expected = m_image.copy();
        m_image.fill(Qt::black);
        {
            TGridCellPainter cell(*m_painter, area, ColorWhite);
            routine.draw(cell, huge);
        }
        EXPECT_EQ(m_image, expected) << routine.name;
    }
}

// Widths kept from one font or resolution are never used for another.
TEST(TextWidthsTest, ForgetsWidthsOfAnotherFontOrResolution)
{
    QImage image(40, 40, QImage::Format_RGB32);
    QImage finer(40, 40, QImage::Format_RGB32);
    finer.setDotsPerMeterX(image.dotsPerMeterX() * 2);
    finer.setDotsPerMeterY(image.dotsPerMeterY() * 2);
    // In points, so that a finer resolution draws it wider.
    QFont small = FixedPitchTestFont();
    small.setPointSize(10);
    QFont large = small;
    large.setPointSize(20);
    // Each case changes one thing only, the font or the device, so a failure shows which of the
    // two was not noticed.
    const struct {
        const char* name;
        const QFont& font;
        const QImage& device;
    } cases[] = { { "font", large, image }, { "resolution", small, finer } };
    const QString text = QStringLiteral("WWWWWW");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTextWidths widths;
        widths.Use(small, image);
        const QFontMetrics before(small, &image);
        // Asking for the width here also gives the object a chance to keep it, so the second
        // request could return a stale one.
        ASSERT_EQ(widths.Width(before, text), before.horizontalAdvance(text));
        widths.Use(c.font, c.device);
        const QFontMetrics after(c.font, &c.device);
        // The two true widths have to differ, or a stale width would pass the last check
        // unnoticed.
        ASSERT_NE(after.horizontalAdvance(text), before.horizontalAdvance(text));
        EXPECT_EQ(widths.Width(after, text), after.horizontalAdvance(text));
    }
}

} // namespace
