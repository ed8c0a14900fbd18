/*
 * Converts packed colours to and from QColor, mixes them per channel, and shrinks images by
 * averaging blocks of pixels. Both calculations round to the nearest value, but exact halves go to
 * even when blending and up when shrinking.
 */
#include "ColorTools.h"

#include "Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

QColor ToQColor(TColor color)
{
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

TColor FromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return MakeColor(rgb.red(), rgb.green(), rgb.blue());
}

namespace {

// Nearest integer, an exact half going to the even neighbour.
int RoundHalfToEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    auto result = static_cast<long long>(below);
    // 2.5 stays 2 because 2 is even, while 127.5, the middle of 0 and 255, becomes 128.
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2) != 0))
        ++result;
    return static_cast<int>(result);
}

int BlendComponent(int a, int b, double t)
{
    // NaN fails both range comparisons, so without its own test it would reach the integer
    // conversion, which is undefined for it.
    if (std::isnan(t) || t <= 0)
        return a;
    if (t >= 1)
        return b;
    return RoundHalfToEven((1 - t) * a + t * b);
}

} // namespace

TColor BlendColor(TColor a, TColor b, double t)
{
    return MakeColor(BlendComponent(RedOf(a), RedOf(b), t), BlendComponent(GreenOf(a), GreenOf(b), t),
        BlendComponent(BlueOf(a), BlueOf(b), t));
}

void ShrinkBitmap(const QImage& source, QImage& target, int fx, int fy)
{
    Assert(fy >= 0, "Not implemented yet.");
    Assert(fx != 0 && fy != 0);
    const bool mirror = fx < 0;
    const int factorX = std::abs(fx);
    const int factorY = fy;

    // The loops below step three bytes per pixel and add them up in red, green, blue order, so
    // other formats are converted first.
    const QImage rgb
        = source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
    // Whole blocks only: a width of 10 with factor 3 gives 3 columns, and the last source column
    // is not read.
    const int targetWidth = rgb.width() / factorX;
    const int targetHeight = rgb.height() / factorY;
    // rgb holds its own reference to the pixels, so source and target may be the same image.
    target = QImage(targetWidth, targetHeight, QImage::Format_RGB888);
    if (targetWidth == 0 || targetHeight == 0)
        return;

    const auto n = static_cast<unsigned>(factorX * factorY);
    // One row of red, green and blue sums, one triple per target column.
    std::vector<unsigned> sums(static_cast<std::size_t>(targetWidth) * 3);
    for (int ty = 0; ty < targetHeight; ++ty) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = ty * factorY; sy < (ty + 1) * factorY; ++sy) {
            // Each row is fetched by its number because rows may be padded, so one need not start
            // where the last pixel of the previous one ends.
            const uchar* line = rgb.constScanLine(sy);
            for (int tx = 0; tx < targetWidth; ++tx) {
                unsigned* sum = &sums[static_cast<std::size_t>(tx) * 3];
                const uchar* pixel = line + static_cast<std::ptrdiff_t>(tx) * factorX * 3;
                for (int k = 0; k < factorX; ++k, pixel += 3) {
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
        }
        uchar* out = target.scanLine(ty);
        for (int tx = 0; tx < targetWidth; ++tx) {
            const unsigned* sum = &sums[static_cast<std::size_t>(tx) * 3];
            // Mirroring changes only where a finished column is written: with 5 columns, column 0
            // goes to 4 and column 1 to 3.
            uchar* pixel = out + static_cast<std::ptrdiff_t>(mirror ? targetWidth - 1 - tx : tx) * 3;
            // Adding n / 2 turns the truncating division into rounding: for n = 4 a sum of 10
            // gives 12 / 4 = 3, not 2.
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uchar>((sum[c] + n / 2) / n);
        }
    }
}
