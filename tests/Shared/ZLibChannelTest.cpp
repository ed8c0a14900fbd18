/*
 * Checks a compressor and a decompressor for zlib streams, against each other and against the
 * TWireInflater and TWireDeflater helpers. Data goes in through Write and gathers in Output; on
 * the compressing side, Flush completes a segment so that a reader can decode everything so far
 * while the stream stays open. Both sides carry state from call to call, so the segments of one
 * stream must pass through the same object in order. A decompressor that has failed ignores later
 * writes until Reset, which starts a new stream on either side.
 */
#include "WireCodec.h"
#include "ZLibCompressor.h"
#include "ZLibDecompressor.h"
#include "ZLibErrors.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
// An empty stored block, as a zlib sync flush leaves it: length 0, then its complement ffff. The
// explicit size is needed because the text begins with a NUL.
const std::string SyncMarker("\x00\x00\xff\xff", 4);

// Noise that deflate can hardly shrink. The seed fixes the sequence, so a failing case can be
// repeated.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The size check must come first: with a text shorter than tail the subtraction would wrap round
// and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

TEST(ZLibCompressor, FlushedOutputDecodesWithoutEndingTheStream)
{
    TZLibCompressor compressor;
    TWireInflater inflater;
    compressor.Write("abc");
    compressor.Flush();
    ASSERT_GE(compressor.Output.size(), 2u);
    EXPECT_EQ(compressor.Output.substr(0, 2), "\x78\x9c"); // zlib header, default level
    EXPECT_TRUE(EndsWith(compressor.Output, SyncMarker));
    EXPECT_EQ(inflater.Inflate(compressor.Output), "abc");

    // The stream goes on: a later segment decodes on the same inflater.
    compressor.Output.clear();
    // The explicit length carries the embedded NUL and the e after it; a plain literal would end
    // at the NUL.
    compressor.Write(std::string("d\0e", 3));
    compressor.Write("f");
    compressor.Flush();
    EXPECT_EQ(inflater.Inflate(compressor.Output), std::string("d\0ef", 4));
}

TEST(ZLibCompressor, HoldsBackTheLastWriteAndFlushesOnlyNewData)
{
    TZLibCompressor compressor;
    // With nothing written yet, a flush must not put out even the stream header.
    compressor.Flush();
    EXPECT_TRUE(compressor.Output.empty());

    compressor.Write("first");
    EXPECT_EQ(compressor.HeldBack(), "first");
    const std::string before = compressor.Output;
    // An empty write must not displace the held-back block, as the next real write does.
    compressor.Write("");
    EXPECT_EQ(compressor.HeldBack(), "first");
    EXPECT_EQ(compressor.Output, before);

    compressor.Write("second");
    EXPECT_EQ(compressor.HeldBack(), "second");
    compressor.Flush();
    EXPECT_TRUE(compressor.HeldBack().empty());
    const std::string afterFirstFlush = compressor.Output;
    // No new data came since the last flush, so a second sync marker must not appear.
    compressor.Flush();
    EXPECT_EQ(compressor.Output, afterFirstFlush);

    TWireInflater inflater;
    EXPECT_EQ(inflater.Inflate(compressor.Output), "firstsecond");
}

// Stored blocks make the output size exact: 2 header bytes, 5 + n for the data
// and 5 for the sync marker, so n = 4084 fills one 4096-byte pass exactly.
TEST(ZLibCompressor, OutputFillingWholePassesRoundTrips)
{
    // 4083 leaves one byte of the first pass free and 4085 runs one over; 8180 fills two passes,
    // as 2 + 5 + 8180 + 5 = 8192. 200000 is more than the 65535 bytes a stored block can hold, so
    // it needs several.
    for (std::size_t size : { 4083u, 4084u, 4085u, 8180u, 200000u }) {
        SCOPED_TRACE(size);
        TZLibCompressor compressor(TCompressionLevel::None);
        const std::string data = RandomBytes(size, static_cast<unsigned>(size));
        compressor.Write(data);
        compressor.Flush();
        compressor.Write("tail");
        compressor.Flush();
        TWireInflater inflater;
        EXPECT_EQ(inflater.Inflate(compressor.Output), data + "tail");
    }
}

TEST(ZLibCompressor, EveryLevelProducesAStreamTheStandardInflaterReads)
{
    // One half shrinks to almost nothing and the other hardly at all, so each level meets both
    // kinds of data.
    const std::string data = std::string(30000, 'x') + RandomBytes(30000, 7);
    for (auto level : { TCompressionLevel::None, TCompressionLevel::Fastest, TCompressionLevel::Default,
             TCompressionLevel::Max }) {
        TZLibCompressor compressor(level);
        compressor.Write(data);
        compressor.Flush();
        TWireInflater inflater;
        EXPECT_EQ(inflater.Inflate(compressor.Output), data);
    }
}

TEST(ZLibCompressor, ResetStartsANewStreamWhateverTheOldOneHeld)
{
    TZLibCompressor compressor;
    compressor.Write("old stream");
    compressor.Flush();
    // Left unflushed, so that Reset has both finished output and a held-back block to discard.
    compressor.Write("held back");
    compressor.Reset();
    EXPECT_TRUE(compressor.Output.empty());
    EXPECT_TRUE(compressor.HeldBack().empty());

    // A new inflater reads what follows from its header on, with nothing of the old stream.
    compressor.Write("new stream");
    compressor.Flush();
    ASSERT_GE(compressor.Output.size(), 2u);
    EXPECT_EQ(compressor.Output.substr(0, 2), "\x78\x9c");
    TWireInflater inflater;
    EXPECT_EQ(inflater.Inflate(compressor.Output), "new stream");
}

TEST(ZLibDecompressor, ByteByByteDecodesEachSegmentWhenItsSyncMarkerArrives)
{
    TZLibCompressor compressor;
    const std::vector<std::string> segments { "alpha", std::string(5000, 'b') + "\r\n",
        std::string("\0z", 2) };
    std::vector<std::size_t> segmentEnds;
    for (const auto& segment : segments) {
        // Two writes for each segment, so that Flush has to join a block already passed on with
        // the one held back.
        compressor.Write(segment.substr(0, 1));
        compressor.Write(segment.substr(1));
        compressor.Flush();
        segmentEnds.push_back(compressor.Output.size());
    }

    TZLibDecompressor decompressor;
    std::string written;
    std::size_t next = 0;
    for (std::size_t i = 0; i < compressor.Output.size(); ++i) {
        decompressor.Write(compressor.Output.substr(i, 1));
        // The ends are lengths and i is an index, so byte i completes a segment when i + 1 equals
        // its end. The last end is the output size, so the loop is over before next could be used
        // past the vector.
        if (i + 1 == segmentEnds[next]) {
            written += segments[next++];
            ASSERT_EQ(decompressor.Output, written) << "after byte " << i;
        } else {
            ASSERT_LE(decompressor.Output.size(), written.size() + segments[next].size());
        }
    }
    EXPECT_EQ(next, segments.size());
}

TEST(ZLibDecompressor, DecodesForeignStreamsInAnyPieces)
{
    // Output sizes around whole 4096-byte passes make zlib report a buffer error on
    // the continuation pass, which must be accepted.
    for (std::size_t size : { 0u, 1u, 4095u, 4096u, 4097u, 8192u, 1000000u }) {
        SCOPED_TRACE(size);
        // Only the 1000000 case is one repeated letter: a small input that unfolds into 245 output
        // passes of up to 4096 bytes.
        const std::string plain = size > 100000 ? std::string(size, 'q') : RandomBytes(size, 3);
        TWireDeflater deflater;
        const std::string first = deflater.Deflate(plain);
        const std::string second = deflater.Deflate("end");

        TZLibDecompressor segments;
        ASSERT_NO_THROW(segments.Write(first));
        EXPECT_EQ(segments.Output, plain);
        ASSERT_NO_THROW(segments.Write(second));
        EXPECT_EQ(segments.Output, plain + "end");

        const std::string compressed = first + second;
        TZLibDecompressor pieces;
        // The steps run 1, 4, 13, 40, 121, 364, 69 and so on, cutting the stream at irregular
        // places. The + 1 keeps a step from becoming 0, which would loop forever.
        for (std::size_t at = 0, step = 1; at < compressed.size(); at += step, step = step * 3 % 1024 + 1)
            ASSERT_NO_THROW(pieces.Write(compressed.substr(at, step))) << at << " " << step;
        EXPECT_EQ(pieces.Output, plain + "end");
    }
}

TEST(ZLibDecompressor, OutputBoundedWritesDecodeTheSameAsOneWrite)
{
    // Zeros inflate about a thousandfold; noise not at all.
    std::string plain(3 * 1024 * 1024, '\0');
    // Marks every 100000th byte with its number, 0 to 31, so that lost or shifted output cannot
    // hide among equal zeros.
    for (std::size_t i = 0; i < plain.size(); i += 100000)
        plain[i] = static_cast<char>(i / 100000);
    TWireDeflater deflater;
    const std::string wire = deflater.Deflate(plain);
    for (const std::size_t limit :
        { std::size_t { 1 }, std::size_t { 4096 }, std::size_t { 5000 }, std::size_t { 65536 } }) {
        SCOPED_TRACE(limit);
        TZLibDecompressor decompressor;
        std::size_t at = 0;
        int calls = 0;
        // All input may be taken while output still waits, so both conditions are needed. The last
        // rounds then pass an empty view just to draw out the rest.
        while (at < wire.size() || decompressor.HasPendingOutput()) {
            const std::size_t before = decompressor.Output.size();
            // Write returns how much input it took, which can be less than the 1024 bytes offered;
            // the next round offers the remainder again.
            at += decompressor.Write(std::string_view(wire).substr(at, 1024), limit);
            // A step may finish the pass it started, never more.
            ASSERT_LE(decompressor.Output.size() - before, limit + 4096);
            // Stops the test if the rounds cease to make progress.
            ASSERT_LT(++calls, 100000);
        }
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(decompressor.Output == plain);
    }
}

TEST(ZLibDecompressor, EmptyWriteDoesNothing)
{
    TZLibDecompressor decompressor;
    decompressor.Write("");
    EXPECT_TRUE(decompressor.Output.empty());
    EXPECT_FALSE(decompressor.Failed());
    // A stream may still begin afterwards.
    TWireDeflater deflater;
    decompressor.Write(deflater.Deflate("ok"));
    EXPECT_EQ(decompressor.Output, "ok");
}

TEST(ZLibDecompressor, ForeignBytesRaiseDataErrorAndLaterWritesAreIgnored)
{
    TZLibDecompressor decompressor;
    try {
        // A zlib header read as a big-endian number must be a multiple of 31; "ab" is 0x6162 =
        // 24930, which leaves 6.
        decompressor.Write("abc");
        FAIL() << "no error raised";
    } catch (const EZLibError& error) {
        EXPECT_STREQ(error.what(), "data error");
        EXPECT_EQ(error.ClassName(), "EZDecompressionError");
        EXPECT_NE(dynamic_cast<const EZDecompressionError*>(&error), nullptr);
    }
    EXPECT_TRUE(decompressor.Failed());
    TWireDeflater deflater;
    EXPECT_NO_THROW(decompressor.Write(deflater.Deflate("valid")));
    EXPECT_TRUE(decompressor.Output.empty());
}

TEST(ZLibDecompressor, ResetExpectsANewStreamAfterAFailureOrTheEnd)
{
    TZLibDecompressor decompressor;
    EXPECT_THROW(decompressor.Write("abc"), EZDecompressionError);
    decompressor.Reset();
    EXPECT_FALSE(decompressor.Failed());
    TWireDeflater first;
    decompressor.Write(first.Finish("ended"));
    EXPECT_EQ(decompressor.Output, "ended");

    // After the end, and with output of the old stream not yet taken.
    decompressor.Reset();
    EXPECT_TRUE(decompressor.Output.empty());
    TWireDeflater second;
    decompressor.Write(second.Deflate("again"));
    EXPECT_EQ(decompressor.Output, "again");

    // Output pending in zlib is dropped with the old stream.
    const std::string large = RandomBytes(64 * 1024, 7);
    decompressor.Reset();
    TWireDeflater third;
    // A limit of one byte stops the write long before the 64 KiB are out, which leaves the output
    // pending.
    decompressor.Write(third.Deflate(large), 1);
    EXPECT_TRUE(decompressor.HasPendingOutput());
    decompressor.Reset();
    EXPECT_FALSE(decompressor.HasPendingOutput());
    TWireDeflater fourth;
    decompressor.Write(fourth.Deflate("fresh"));
    EXPECT_EQ(decompressor.Output, "fresh");
}

TEST(ZLibDecompressor, OutputDecodedBeforeACorruptBlockInTheSameWriteIsKept)
{
    TWireDeflater deflater;
    TZLibDecompressor decompressor;
    // After a sync marker a new block starts; 0xff announces the invalid block type 3.
    EXPECT_THROW(decompressor.Write(deflater.Deflate("valid part") + "\xff\xff"), EZDecompressionError);
    EXPECT_EQ(decompressor.Output, "valid part");
}

TEST(ZLibDecompressor, StreamAskingForADictionaryFailsInsteadOfSpinning)
{
    // 0x78bb is 31 * 997, so the header check passes and bit 0x20 of its second byte takes effect.
    // No dictionary is supplied, so decoding cannot go on.
    TZLibDecompressor decompressor;
    // Header with the preset-dictionary flag, then a dictionary id and some data.
    EXPECT_THROW(
        decompressor.Write(std::string("\x78\xbb\x00\x00\x00\x01\x4b\x04\x00", 9)), EZDecompressionError);
    EXPECT_TRUE(decompressor.Failed());
}

TEST(ZLibDecompressor, BytesAfterTheEndOfTheStreamAreInvalid)
{
    {
        TWireDeflater deflater;
        TZLibDecompressor decompressor;
        try {
            // The stray byte shares a write with the end of the stream, and the text decoded
            // before it must survive the error.
            decompressor.Write(deflater.Finish("last") + "x");
            FAIL() << "no error raised";
        } catch (const EZDecompressionError& error) {
            EXPECT_NE(std::string(error.what()).find("after the end"), std::string::npos) << error.what();
        }
        EXPECT_EQ(decompressor.Output, "last");
        EXPECT_TRUE(decompressor.Failed());
    }
    {
        TWireDeflater deflater;
        TZLibDecompressor decompressor;
        decompressor.Write(deflater.Finish("done"));
        EXPECT_EQ(decompressor.Output, "done");
        // Here the stray byte comes in a write of its own. It raises the error once; the next
        // write is ignored because the object has already failed.
        EXPECT_THROW(decompressor.Write("y"), EZDecompressionError);
        EXPECT_NO_THROW(decompressor.Write("z"));
    }
}

TEST(ZLibChannel, BlocksLongerThanZLibCanTakeInOneCallAreRefused)
{
    constexpr std::size_t largest = std::numeric_limits<uInt>::max();
    EXPECT_EQ(ZLibInputSize(largest), std::numeric_limits<uInt>::max());
    // Where size_t is no wider than uInt, largest + 1 would wrap to 0, a valid size, and nothing
    // would be thrown.
    if constexpr (sizeof(std::size_t) > sizeof(uInt)) {
        // 4 GiB would reach zlib as an empty block, 4 GiB + 1 as a single byte.
        EXPECT_THROW(ZLibInputSize(largest + 1), EAssertionFailed);
        EXPECT_THROW(ZLibInputSize(largest + 2), EAssertionFailed);
    }
}
