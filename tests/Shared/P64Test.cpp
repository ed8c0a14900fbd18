/*
 * Checks the P64 text encoding against fixed examples and by decoding what was encoded, for
 * lengths that leave zero, one or two bytes after the last group of three.
 */
#include "P64.h"
#include "WireCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
TEST(P64Test, EncodesTheExamplesWithoutPadding)
{
    // Three bytes become four characters. A rest of one byte takes two characters and a rest of
    // two takes three, as in yq and ywi.
    const std::vector<std::pair<QByteArray, QByteArray>> cases {
        { "", "" },
        { "abc", "ywjJ" },
        { "ab", "ywi" },
        { "a", "yq" },
        { QByteArray(3, '\0'), "aaaa" },
        { QByteArray(3, '\xFF'), "----" },
        { QByteArray(1, '\xFF'), "-W" },
        { QByteArray(2, '\xFF'), "--8" },
        { "abcabcab", "ywjJywjJywi" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(P64Encode(bytes), text) << bytes.toHex().constData();
}

TEST(P64Test, EveryByteValueSurvivesARoundTripAtEveryLength)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Three lengths, so each kind of last group ends the text once.
    for (const qsizetype length : { qsizetype(256), qsizetype(255), qsizetype(254) }) {
        const QByteArray bytes = all.left(length);
        const QByteArray text = P64Encode(bytes);
        // 256 bytes are 85 groups and one byte, so 340 + 2 = 342 characters; 255 bytes give 340,
        // and 254 give 336 + 3 = 339.
        EXPECT_EQ(text.size(), 4 * (length / 3) + (length % 3 == 0 ? 0 : length % 3 + 1));
        EXPECT_EQ(DecodeP64(text.toStdString()), bytes.toStdString()) << length;
    }
}
} // namespace
