/*
 * Joins three bytes into a 24-bit number and uses its four six-bit groups as indexes into a table
 * of 64 characters; one or two left-over bytes are handled apart.
 */
#include "P64.h"

namespace {
constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
// 64 characters and the closing null.
static_assert(sizeof Alphabet == 65);
} // namespace

QByteArray P64Encode(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    QByteArray text;
    // The exact final length: five bytes need 4 * 1 + 3 = 7 characters.
    text.reserve(4 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 + 1));
    // Bytes are unsigned here: a sign-extended 0xFF would smear into the other bits.
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned bits = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
        text += Alphabet[(bits >> 18) & 63];
        text += Alphabet[(bits >> 12) & 63];
        text += Alphabet[(bits >> 6) & 63];
        text += Alphabet[bits & 63];
    }
    if (n - i == 1) {
        const unsigned b0 = byteAt(i);
        text += Alphabet[b0 >> 2];
        // The two low bits become the top of a group filled with zeros: 0xFF gives indexes 63 and
        // 48.
        text += Alphabet[(b0 & 3) << 4];
    } else if (n - i == 2) {
        const unsigned b0 = byteAt(i);
        const unsigned b1 = byteAt(i + 1);
        text += Alphabet[b0 >> 2];
        text += Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        text += Alphabet[(b1 & 15) << 2];
    }
    return text;
}
