/*
 * Inflates one zlib stream piece by piece into Output. A bounded Write may stop early; the caller
 * then passes the unused bytes again, or no bytes while HasPendingOutput is true. A fault throws
 * once, and until Reset later writes report their bytes as used and decode nothing.
 */
#include "ZLibDecompressor.h"

#include "ZLibErrors.h"

#include <array>
#include <limits>

namespace {
constexpr unsigned OutputPassSize = 4096;
const char* const DataAfterEnd = "unexpected data after the end of the compressed stream";
} // namespace

TZLibDecompressor::TZLibDecompressor()
{
    const int result = inflateInit2(&m_stream, 15);
    if (result != Z_OK)
        throw EZDecompressionError(zError(result));
}

TZLibDecompressor::~TZLibDecompressor()
{
    inflateEnd(&m_stream);
}

void TZLibDecompressor::Reset()
{
    const int result = inflateReset(&m_stream);
    if (result != Z_OK)
        throw EZDecompressionError(zError(result));
    Output = std::string();
    m_failed = false;
    m_ended = false;
    m_pendingOutput = false;
}

void TZLibDecompressor::Write(std::string_view bytes)
{
    Write(bytes, std::numeric_limits<std::size_t>::max());
}

std::size_t TZLibDecompressor::Write(std::string_view bytes, std::size_t maxOutput)
{
    if (m_failed)
        return bytes.size();
    // With neither input nor held output, inflate would return a buffer error, which the loop
    // would take for a fault.
    if (bytes.empty() && !m_pendingOutput)
        return 0;
    if (m_ended)
        Fail(DataAfterEnd);
    m_stream.avail_in = ZLibInputSize(bytes.size());
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    std::array<char, OutputPassSize> pass;
    // Carried over from the previous call: if that ended on an exactly full pass, zlib may have
    // nothing left, and the buffer error that follows is harmless.
    bool lastPassFull = m_pendingOutput;
    std::size_t added = 0;
    // The limit is checked only between passes, so output can exceed it by almost one pass: with
    // maxOutput 5000, two full passes add 8192 bytes. Even a limit of 0 runs one pass.
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(pass.data());
        m_stream.avail_out = OutputPassSize;
        const int result = inflate(&m_stream, Z_SYNC_FLUSH);
        // What zlib wrote before it found a fault was decoded from valid data, so it is kept.
        const unsigned produced = OutputPassSize - m_stream.avail_out;
        Output.append(pass.data(), produced);
        added += produced;
        // A stream asking for a preset dictionary can never make progress: without this
        // the loop would spin on the same input forever.
        if ((result < 0 && !(result == Z_BUF_ERROR && lastPassFull)) || result == Z_NEED_DICT)
            Fail(zError(result));
        if (result == Z_STREAM_END && m_stream.avail_in > 0)
            Fail(DataAfterEnd);
        if (result == Z_STREAM_END) {
            m_ended = true;
            lastPassFull = false;
            break;
        }
        lastPassFull = produced == OutputPassSize;
    } while ((m_stream.avail_in > 0 || lastPassFull) && added < maxOutput);
    m_pendingOutput = lastPassFull;
    // Input zlib did not take counts as unused: 1000 bytes given with 300 left over returns 700.
    // The stream keeps no pointer to the rest.
    const std::size_t used = bytes.size() - m_stream.avail_in;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    return used;
}

void TZLibDecompressor::Fail(const char* message)
{
    m_failed = true;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    throw EZDecompressionError(message);
}
