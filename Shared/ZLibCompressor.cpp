/*
 * Runs blocks through one long-lived deflate stream and collects the result in Output. Write parks
 * its block and compresses the one parked before it; Flush compresses the parked block with a sync
 * flush. After Write("a"), Write("b") and Flush(), "a" went in without a flush and "b" with one.
 */
#include "ZLibCompressor.h"

#include "ZLibErrors.h"

#include <array>

namespace {
constexpr unsigned OutputPassSize = 4096;

int ZLibLevel(TCompressionLevel level)
{
    switch (level) {
    case TCompressionLevel::None:
        return Z_NO_COMPRESSION;
    case TCompressionLevel::Fastest:
        return Z_BEST_SPEED;
    case TCompressionLevel::Max:
        return Z_BEST_COMPRESSION;
    case TCompressionLevel::Default:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}
} // namespace

TZLibCompressor::TZLibCompressor(TCompressionLevel level)
{
    const int result = deflateInit2(&m_stream, ZLibLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        throw EZCompressionError(zError(result));
}

TZLibCompressor::~TZLibCompressor()
{
    deflateEnd(&m_stream);
}

void TZLibCompressor::Reset()
{
    const int result = deflateReset(&m_stream);
    if (result != Z_OK)
        throw EZCompressionError(zError(result));
    m_heldBack = std::string();
    Output = std::string();
    m_failed = false;
}

void TZLibCompressor::Write(const std::string& bytes)
{
    // An empty block must not take the place of the held one: Flush would then find nothing to put
    // its sync flush on, and the receiver could be left waiting for earlier data.
    if (bytes.empty())
        return;
    ZLibInputSize(bytes.size());
    if (!m_heldBack.empty())
        CompressBlock(m_heldBack, Z_NO_FLUSH);
    m_heldBack = bytes;
}

void TZLibCompressor::Flush()
{
    if (m_heldBack.empty())
        return;
    // Moved out before compressing, so an error thrown by CompressBlock leaves no block behind to
    // be compressed twice.
    const std::string block = std::move(m_heldBack);
    m_heldBack.clear();
    CompressBlock(block, Z_SYNC_FLUSH);
}

void TZLibCompressor::CompressBlock(const std::string& block, int flush)
{
    if (m_failed)
        return;
    m_stream.avail_in = ZLibInputSize(block.size());
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    std::array<char, OutputPassSize> pass;
    bool lastPassFull = false;
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(pass.data());
        m_stream.avail_out = OutputPassSize;
        const int result = deflate(&m_stream, flush);
        // A pass after a full one may find nothing left to emit; zlib calls that a buffer error.
        if (result < 0 && !(result == Z_BUF_ERROR && lastPassFull)) {
            m_failed = true;
            m_stream.next_in = nullptr;
            m_stream.avail_in = 0;
            throw EZCompressionError(zError(result));
        }
        const unsigned produced = OutputPassSize - m_stream.avail_out;
        Output.append(pass.data(), produced);
        // A full pass may mean that more output waits: 5000 bytes come as one pass of 4096 and one
        // of 904, which ends the loop.
        lastPassFull = produced == OutputPassSize;
    } while (m_stream.avail_in > 0 || lastPassFull);
    m_stream.next_in = nullptr;
}
