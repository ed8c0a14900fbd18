#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>

// Colours in data are 32-bit values laid out $00BBGGRR: red in the lowest
// byte, then green, then blue; they become QColor only where they are painted.
using TColor = std::uint32_t;

constexpr TColor ColorBlack = 0x000000;
constexpr TColor ColorWhite = 0xFFFFFF;
constexpr TColor ColorYellow = 0x00FFFF;

constexpr int RedOf(TColor color)
{
    return static_cast<int>(color & 0xFF);
}
constexpr int GreenOf(TColor color)
{
    return static_cast<int>((color >> 8) & 0xFF);
}
constexpr int BlueOf(TColor color)
{
    return static_cast<int>((color >> 16) & 0xFF);
}
constexpr TColor MakeColor(int red, int green, int blue)
{
    return static_cast<TColor>(red & 0xFF) | (static_cast<TColor>(green & 0xFF) << 8)
        | (static_cast<TColor>(blue & 0xFF) << 16);
}

// The colour to paint with; the top byte of the value is ignored.
QColor ToQColor(TColor color);
// The $00BBGGRR value of a painted colour (alpha dropped).
TColor FromQColor(const QColor& color);

// Per-channel mix of a and b by the fraction t: t <= 0 or NaN gives a, t >= 1
// gives b, anything between rounds to nearest with halves to even.
TColor BlendColor(TColor a, TColor b, double t);

// Down-scales source into target by whole factors with a box filter; both are
// 24-bit RGB afterwards. A negative fx mirrors the result left to right; a
// negative fy raises EAssertionFailed("Not implemented yet."). Factors of 0
// raise EAssertionFailed too.
void ShrinkBitmap(const QImage& source, QImage& target, int fx, int fy);
