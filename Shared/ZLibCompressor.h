#pragma once

#include <zlib.h>

#include <string>

enum class TCompressionLevel { None, Fastest, Default, Max };

// The outgoing half of a connection: one zlib stream (header, Adler-32) that is
// never finished. Each write is held back until the next one or a Flush, so a
// Flush always applies its sync flush to real data and a Flush with nothing new
// adds no bytes at all.
class TZLibCompressor {
public:
    explicit TZLibCompressor(TCompressionLevel level = TCompressionLevel::Default);
    ~TZLibCompressor();
    TZLibCompressor(const TZLibCompressor&) = delete;
    TZLibCompressor& operator=(const TZLibCompressor&) = delete;

    // Starts a new stream as a new compressor would, keeping zlib's memory:
    // nothing held back, no output (its memory freed), no failure.
    void Reset();

    void Write(const std::string& bytes);
    // After a Flush, Output ends where the receiver can decode everything written so far.
    void Flush();

    const std::string& HeldBack() const { return m_heldBack; }

    // Compressed bytes not yet taken; the owner reads and clears it.
    std::string Output;

private:
    void CompressBlock(const std::string& block, int flush);

    z_stream m_stream {};
    std::string m_heldBack;
    // A raised error leaves the stream unusable; later blocks are ignored.
    bool m_failed = false;
};
