#pragma once

#include <zlib.h>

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

    void Write(std::string_view bytes);

    bool Failed() const { return m_failed; }

    // Decoded bytes not yet consumed; the owner removes what it used from the front.
    std::string Output;

private:
    [[noreturn]] void Fail(const char* message);

    z_stream m_stream {};
    bool m_failed = false;
    // The server's stream has ended; any further byte is invalid.
    bool m_ended = false;
};
