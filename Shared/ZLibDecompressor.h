#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

// The incoming half of a connection: decodes the server's zlib stream as it
// arrives. After any error it stays broken and ignores every later write, so
// the connection has to be dropped.
class TZLibDecompressor {
public:
    TZLibDecompressor();
    ~TZLibDecompressor();
    TZLibDecompressor(const TZLibDecompressor&) = delete;
    TZLibDecompressor& operator=(const TZLibDecompressor&) = delete;

    // Expects a new stream as a new decompressor would, keeping zlib's memory:
    // no output (its memory freed), no failure, nothing pending.
    void Reset();

    // Decodes every byte given.
    void Write(std::string_view bytes);
    // Decodes from bytes until they are used up or at least maxOutput bytes were
    // added to Output, and returns how many were used. What zlib still holds
    // back (HasPendingOutput) comes with the next call, with or without input.
    std::size_t Write(std::string_view bytes, std::size_t maxOutput);
    bool HasPendingOutput() const { return m_pendingOutput; }

    bool Failed() const { return m_failed; }

    // Decoded bytes not yet consumed; the owner removes what it used from the front.
    std::string Output;

private:
    [[noreturn]] void Fail(const char* message);

    z_stream m_stream {};
    bool m_failed = false;
    // The server's stream has ended; any further byte is invalid.
    bool m_ended = false;
    // The last pass filled its buffer: zlib may hold more output.
    bool m_pendingOutput = false;
};
