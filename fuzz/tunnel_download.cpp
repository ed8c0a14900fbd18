// The start of the tunnel's download, its two header lines, as it arrives in
// pieces; and P64, the upload encoding, against the gateway's decoder.
#include "FuzzSupport.h"
#include "HttpTunnels.h"
#include "P64.h"
#include "TunnelGateway.h"

#include <QByteArray>
#include <QUrl>

// The URL and application classes used below belong to Qt, so the application object is set up
// once here, before the first input runs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzApplication(argc, argv);
    return 0;
}

namespace {
// The bases differ in scheme, explicit or default port, query and IPv6 host, so relative upload
// URLs and the rule for https tunnels meet each of these.
const char* const TunnelUrls[] = {
    "http://gateway.example/tunnel",
    "https://gateway.example:8443/a/b/tunnel?client=1",
    "http://127.0.0.1:9340/tunnel",
    "https://[::1]/tunnel",
};

// Holds the parser's verdict to what it promises: a complete header has a bounded length and a
// usable URL, an invalid one has a reason, and an incomplete one is still short enough to grow.
void CheckHeader(const QByteArray& received, const QUrl& base)
{
    const TTunnelHeader whole = ParseTunnelHeader(received, base);
    if (whole.Result == TTunnelHeader::TResult::Complete) {
        // Two line ends alone take four bytes, so a smaller length could not cover both lines.
        FuzzCheck(whole.Length >= 4 && whole.Length <= received.size(), "header length within the bytes");
        FuzzCheck(whole.Length <= MaxTunnelHeaderSize, "header within its limit");
        FuzzCheck(received.mid(whole.Length - 2, 2) == "\r\n", "header ends with CR LF");
        FuzzCheck(whole.UploadUrl.isValid(), "upload URL valid");
        const QString scheme = whole.UploadUrl.scheme();
        FuzzCheck(scheme == QStringLiteral("http") || scheme == QStringLiteral("https"), "upload URL is http(s)");
        FuzzCheck(!whole.UploadUrl.host().isEmpty(), "upload URL has a host");
        if (base.scheme() == QStringLiteral("https")) {
            FuzzCheck(scheme == QStringLiteral("https"), "an https tunnel uploads over https");
            // port(443) fills in the https default, so a URL without a port equals one that names
            // 443.
            FuzzCheck(whole.UploadUrl.host() == base.host() && whole.UploadUrl.port(443) == base.port(443),
                "an https tunnel uploads to its own host and port");
        }
    } else if (whole.Result == TTunnelHeader::TResult::Invalid) {
        FuzzCheck(!whole.Error.empty(), "an invalid header says why");
    } else {
        FuzzCheck(received.size() <= MaxTunnelHeaderSize, "incomplete only within the limit");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput input(data, size);
    // The first byte picks the base and the second the piece size; what is left serves both as the
    // download and as the data for P64.
    const QUrl base(QString::fromLatin1(TunnelUrls[input.Byte() % std::size(TunnelUrls)]));
    const std::uint8_t step = input.Byte();
    const std::string_view rest = input.Rest();
    const QByteArray bytes(rest.data(), static_cast<qsizetype>(rest.size()));

    // As the download delivers it: a decision, once made, stands for every
    // longer prefix, exactly as the whole would give it.
    CheckHeader(bytes, base);
    const TTunnelHeader whole = ParseTunnelHeader(bytes, base);
    // Between 1 and 64, never 0, so the loop always moves on; a step of 130 gives 1 + 2 = 3.
    const qsizetype pieceSize = 1 + step % 64;
    for (qsizetype length = 0; length <= bytes.size(); length += pieceSize) {
        const TTunnelHeader partial = ParseTunnelHeader(bytes.left(length), base);
        if (partial.Result == TTunnelHeader::TResult::Incomplete)
            continue;
        FuzzCheck(partial.Result == whole.Result, "a decided header stays decided");
        if (whole.Result == TTunnelHeader::TResult::Complete) {
            FuzzCheck(partial.Length == whole.Length, "the same header length");
            FuzzCheck(partial.UploadUrl == whole.UploadUrl, "the same upload URL");
        }
        // The first decided prefix is enough: it has been compared with the verdict on the whole
        // input.
        break;
    }

    // P64 both ways.
    const QByteArray encoded = P64Encode(bytes);
    const qsizetype n = bytes.size();
    // Three bytes become four characters, and a remainder of one or two bytes takes two or three:
    // 5 bytes give 4 + 3 = 7.
    FuzzCheck(encoded.size() == 4 * (n / 3) + (n % 3 == 1 ? 2 : n % 3 == 2 ? 3 : 0), "P64 length");
    QByteArray decoded;
    FuzzCheck(DecodeP64(encoded, decoded), "P64 text decodes");
    FuzzCheck(decoded == bytes, "P64 round trip");

    QByteArray fromText;
    // The same bytes are now read as P64 text. A refusal is a valid outcome, so only accepted text
    // is checked further.
    if (DecodeP64(bytes, fromText)) {
        // One character carries six bits, too few for a byte, so a single leftover character
        // cannot end a text.
        FuzzCheck(n % 4 != 1, "no encoding has this length");
        FuzzCheck(fromText.size() == 3 * (n / 4) + (n % 4 == 2 ? 1 : n % 4 == 3 ? 2 : 0), "decoded length");
        QByteArray again;
        FuzzCheck(DecodeP64(P64Encode(fromText), again) && again == fromText, "decoded bytes survive encoding");
    }
    return 0;
}
