#include "ZLibDecompressor.h"

#include "ZLibErrors.h"

#include <array>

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

void TZLibDecompressor::Write(std::string_view bytes)
{
    if (bytes.empty() || m_failed)
        return;
    if (m_ended)
        Fail(DataAfterEnd);
    m_stream.avail_in = ZLibInputSize(bytes.size());
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    std::array<char, OutputPassSize> pass;
    bool lastPassFull = false;
    do {
        m_stream.next_out = reinterpret_cast<Bytef*>(pass.data());
        m_stream.avail_out = OutputPassSize;
        const int result = inflate(&m_stream, Z_SYNC_FLUSH);
        // What zlib wrote before it found a fault was decoded from valid data, so it is kept.
        const unsigned produced = OutputPassSize - m_stream.avail_out;
        Output.append(pass.data(), produced);
        // A stream asking for a preset dictionary can never make progress: without this
        // the loop would spin on the same input forever.
        if ((result < 0 && !(result == Z_BUF_ERROR && lastPassFull)) || result == Z_NEED_DICT)
            Fail(zError(result));
        if (result == Z_STREAM_END && m_stream.avail_in > 0)
            Fail(DataAfterEnd);
        if (result == Z_STREAM_END) {
            m_ended = true;
            break;
        }
        lastPassFull = produced == OutputPassSize;
    } while (m_stream.avail_in > 0 || lastPassFull);
    m_stream.next_in = nullptr;
}

void TZLibDecompressor::Fail(const char* message)
{
    m_failed = true;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    throw EZDecompressionError(message);
}
