#include "ColorTools.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct BlendCase {
    TColor a;
    TColor b;
    double t;
    TColor expected;
};

void PrintTo(const BlendCase& c, std::ostream* os)
{
    *os << std::hex << c.a << " to " << c.b << std::dec << " by " << c.t;
}

class BlendColorTest : public ::testing::TestWithParam<BlendCase> { };

TEST_P(BlendColorTest, MixesEachChannel)
{
    const BlendCase& c = GetParam();
    EXPECT_EQ(BlendColor(c.a, c.b, c.t), c.expected);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, BlendColorTest,
    ::testing::Values(
        // White and pure blue at one half: 127.5 goes to the even 128.
        BlendCase { 0xFFFFFF, 0xFF0000, 0.5, MakeColor(128, 128, 255) },
        // White towards pure red: the halves of green and blue also go to 128.
        BlendCase { 0xFFFFFF, 0x0000FF, 0.5, MakeColor(255, 128, 128) },
        // 0.5 of 1 and 0 is 0.5, which goes to the even 0; 1.5 goes to 2.
        BlendCase { MakeColor(1, 3, 0), MakeColor(0, 0, 0), 0.5, MakeColor(0, 2, 0) },
        BlendCase { 0x123456, 0xABCDEF, 0.0, 0x123456 }, BlendCase { 0x123456, 0xABCDEF, -3.0, 0x123456 },
        BlendCase { 0x123456, 0xABCDEF, NaN, 0x123456 }, BlendCase { 0x123456, 0xABCDEF, 1.0, 0xABCDEF },
        BlendCase { 0x123456, 0xABCDEF, 7.5, 0xABCDEF },
        // The top byte of an input never reaches the result.
        BlendCase { 0xFF000000, 0xFF000000, 0.25, 0x000000 },
        BlendCase { 0x000000, 0x0000FF, 0.25, MakeColor(64, 0, 0) }));

TEST(ColorConversionTest, ConvertsBgrLayout)
{
    const QColor color = ToQColor(0x0066FF);
    EXPECT_EQ(color.red(), 255);
    EXPECT_EQ(color.green(), 102);
    EXPECT_EQ(color.blue(), 0);
    EXPECT_EQ(FromQColor(QColor(32, 254, 248)), 0xF8FE20u);
}

// A source whose pixel (x, y) has red x, green y and blue x * 10 + y.
QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, x * 10 + y));
    return image;
}

TEST(ShrinkBitmapTest, AveragesBlocksAndIgnoresTheRemainder)
{
    QImage target;
    ShrinkBitmap(Gradient(10, 7), target, 3, 3);
    ASSERT_EQ(target.size(), QSize(3, 2));
    EXPECT_EQ(target.format(), QImage::Format_RGB888);
    // Block (1, 1) covers x 3..5 and y 3..5: red 4, green 4, blue 44.
    EXPECT_EQ(target.pixelColor(1, 1), QColor(4, 4, 44));
    // The last block row uses y 3..5, not row 6; the last column x 6..8, not 9.
    EXPECT_EQ(target.pixelColor(2, 1), QColor(7, 4, 74));
    EXPECT_EQ(target.pixelColor(0, 0), QColor(1, 1, 11));
}

TEST(ShrinkBitmapTest, RoundsHalvesUp)
{
    QImage source(2, 1, QImage::Format_RGB888);
    source.setPixelColor(0, 0, QColor(0, 10, 255));
    source.setPixelColor(1, 0, QColor(1, 11, 254));
    QImage target;
    ShrinkBitmap(source, target, 2, 1);
    // (0 + 1 + 1) div 2 = 1, (21 + 1) div 2 = 11, (509 + 1) div 2 = 255.
    EXPECT_EQ(target.pixelColor(0, 0), QColor(1, 11, 255));
}

TEST(ShrinkBitmapTest, NegativeHorizontalFactorMirrors)
{
    QImage target;
    ShrinkBitmap(Gradient(10, 7), target, -3, 3);
    ASSERT_EQ(target.size(), QSize(3, 2));
    EXPECT_EQ(target.pixelColor(2, 0), QColor(1, 1, 11));
    EXPECT_EQ(target.pixelColor(0, 1), QColor(7, 4, 74));
}

TEST(ShrinkBitmapTest, RefusesNegativeVerticalFactorAndZero)
{
    QImage target;
    try {
        ShrinkBitmap(Gradient(6, 6), target, 3, -3);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& error) {
        EXPECT_STREQ(error.what(), "Not implemented yet.");
    }
    EXPECT_THROW(ShrinkBitmap(Gradient(6, 6), target, 0, 3), EAssertionFailed);
}

TEST(ShrinkBitmapTest, SourceSmallerThanOneBlockGivesEmptyTarget)
{
    QImage target(5, 5, QImage::Format_RGB888);
    ShrinkBitmap(Gradient(2, 2), target, 3, 3);
    EXPECT_EQ(target.width(), 0);
}

} // namespace
