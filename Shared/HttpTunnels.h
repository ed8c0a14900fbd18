#pragma once

#include "GenericServerConnection.h"
#include "ReentrancyGuard.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QUrl>

#include <cstdint>
#include <string>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkReply;
class QObject;
class QTimer;
class TWakeMeSoon;

// The two lines that open the tunnel's download: the first is ignored, the
// second names where the uploads go. A plain function of the bytes so far, so
// that it can be fed anything.
struct TTunnelHeader {
    enum class TResult { Incomplete, Complete, Invalid };
    TResult Result = TResult::Incomplete;
    QUrl UploadUrl; // Complete: absolute http or https URL
    qsizetype Length = 0; // Complete: bytes of both lines, their CR LF included
    std::string Error; // Invalid: why
};

// The two lines must end within this many bytes of the download.
constexpr qsizetype MaxTunnelHeaderSize = 8192;

// Reads the header lines at the start of received; a relative upload URL is
// resolved against base (the tunnel URL). Uploads carry the login, so an https
// tunnel sends them only to https on its own host and port.
TTunnelHeader ParseTunnelHeader(const QByteArray& received, const QUrl& base);

// The transport over plain HTTP, for networks that let only web traffic
// through: one GET whose endless body carries the server's stream, and numbered
// POSTs, one in flight at a time, each carrying up to 6000 bytes of the
// client's stream as "sequence=<n>&body=<P64>". A failed upload is posted again
// with the same number and body; the fourth failure not paid back by successes
// closes the tunnel. The download is read only as far as the header lines and
// then as ReadData asks, so a reader that holds back holds the server back. It
// goes direct or through an HTTP proxy, never through SOCKS. A handler may close
// or destroy the tunnel from inside any event.
class THttpTunnel : public TGenericServerConnection {
public:
    enum class TTunnelState { New, Connecting, Connected, Closed };
    enum class TSendState { Idle, Retry, InFlight, Failed };

    static constexpr qsizetype MaxPieceSize = 6000;
    static constexpr int TimeoutCheckIntervalMs = 100;
    // Failures beyond this many, not paid back by successes, close the tunnel.
    static constexpr int MaxErrorCount = 3;
    // What the download may hold before it stops taking from the connection.
    static constexpr qint64 DownloadReadBufferSize = 256 * 1024;
    // An upload counts by its answer's status; past this much body the answer is cut off.
    static constexpr qint64 MaxUploadAnswerSize = 16 * 1024;

    explicit THttpTunnel(const std::string& url);
    ~THttpTunnel() override;

    bool Connect() override;
    void Send(const std::string& bytes) override;
    void Close() override;
    std::string ReadData() override;

    const std::string& Url() const { return m_url; }
    TTunnelState TunnelState() const { return m_tunnelState; }
    TSendState SendState() const { return m_sendState; }
    std::int64_t Sequence() const { return m_sequence; }
    int ErrorCount() const { return m_errorCount; }
    // Where the uploads go, once the download's header lines have named it.
    const QUrl& UploadUrl() const { return m_uploadUrl; }
    // Stream bytes not yet cut into an upload.
    qsizetype WaitingToSend() const { return m_toSend.size(); }

private:
    using TCall = TReentrancyGuard::TCall;

    QNetworkProxy TunnelProxy() const;
    void DownloadReadyRead();
    bool ReadHeader();
    void DownloadDone();
    bool DownloadAccepted();
    std::string DownloadFailure() const;
    void CheckForSend();
    void StartUpload();
    void UploadAnswered(QNetworkReply* reply);
    void DrainUploadAnswer(QNetworkReply* reply);
    void UploadFailed(int statusCode, const std::string& reason);
    void CheckTimeout();
    void Fail(const std::string& reason);
    void DebugMessage(const std::string& text);
    void ReleaseReply(QNetworkReply* reply);
    void ReleaseObject(QObject* object);

    TTunnelState m_tunnelState = TTunnelState::New;
    QByteArray m_received;
    QByteArray m_toSend;
    std::int64_t m_sequence = 0;
    TSendState m_sendState = TSendState::Idle;
    TWakeMeSoon* m_wakeUp = nullptr;
    QTimer* m_timeoutTimer = nullptr;
    // The receiver of every handler this tunnel attaches to a reply.
    QObject* m_replyContext = nullptr;
    QDeadlineTimer m_deadline;
    // For the header lines, from the start of the download.
    QDeadlineTimer m_headerDeadline;
    QNetworkAccessManager* m_downloader = nullptr;
    QNetworkAccessManager* m_uploader = nullptr;
    // The requests outstanding; absent when none is.
    QNetworkReply* m_download = nullptr;
    QNetworkReply* m_upload = nullptr;
    // An upload already counted whose answer's body is still coming.
    QNetworkReply* m_drainingUpload = nullptr;
    qint64 m_drainedBytes = 0;
    bool m_downloadAccepted = false;
    // Why the download's TLS handshake failed, when it did.
    std::string m_downloadTlsErrors;
    std::string m_url;
    QUrl m_uploadUrl;
    QByteArray m_body;
    int m_errorCount = 0;
    // Lets the frames of the tunnel's handlers tell that a handler destroyed the
    // tunnel under them, and keeps the Qt object whose signal they run in.
    TReentrancyGuard m_guard;
};
