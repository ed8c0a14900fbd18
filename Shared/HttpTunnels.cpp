#include "HttpTunnels.h"

#include "ConfigInteger.h"
#include "DebugLog.h"
#include "Errors.h"
#include "P64.h"
#include "WakeMeSoon.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslError>
#endif

#include <algorithm>
#include <utility>

namespace {
const char* const CheckForSendLocation = "HttpTunnels, THttpTunnel.CheckForSend";
// Qt's client is either free or busy with the one upload; it has no other state to report.
constexpr int UploaderReady = 0;

bool IsHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The upload time-out stands for the header lines too; with none set, the usual one.
int HeaderTimeoutMs(int requestTimeout)
{
    return requestTimeout > 0 ? requestTimeout : TConnectionSettings::DefaultRequestTimeoutMs;
}

// The download never ends by design, so no time limit, redirect or cache of the
// client may stand between it and the server. HTTP/1.1 only: Qt's HTTP/2 grants
// the server more window whether or not the download is read, so the reply's
// read buffer would bound nothing and an unread download would grow without end.
QNetworkRequest TunnelRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(0);
    return request;
}

int StatusCode(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The reason phrase, or the name of the network error when no answer came. The
// error text of Qt is not used: it may quote the URL.
std::string Reason(const QNetworkReply* reply)
{
    const QByteArray phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (!phrase.isEmpty() || reply->error() == QNetworkReply::NoError)
        return phrase.toStdString();
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    return name ? name : "UnknownNetworkError";
}
} // namespace

TTunnelHeader ParseTunnelHeader(const QByteArray& received, const QUrl& base)
{
    TTunnelHeader header;
    const qsizetype first = received.indexOf("\r\n");
    const qsizetype second = first < 0 ? -1 : received.indexOf("\r\n", first + 2);
    if (second < 0 || second + 2 > MaxTunnelHeaderSize) {
        if (received.size() > MaxTunnelHeaderSize || second >= 0) {
            header.Result = TTunnelHeader::TResult::Invalid;
            header.Error = "the two header lines did not end within the first "
                + std::to_string(MaxTunnelHeaderSize) + " bytes";
        }
        return header;
    }
    const QByteArray line = received.mid(first + 2, second - first - 2);
    header.Result = TTunnelHeader::TResult::Invalid;
    if (line.isEmpty()) {
        header.Error = "the upload URL is empty";
        return header;
    }
    if (std::any_of(line.begin(), line.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        })) {
        header.Error = "the upload URL holds a control character";
        return header;
    }
    // Only the characters a URI may hold: an error page's text is no URL, even where Qt would take it as one.
    static const QByteArray uriCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                            "-._~:/?#[]@!$&'()*+,;=%";
    if (!std::all_of(line.begin(), line.end(), [](char c) { return uriCharacters.contains(c); })) {
        header.Error = "the upload URL holds a character no URL may hold";
        return header;
    }
    const QUrl url = base.resolved(QUrl::fromEncoded(line, QUrl::StrictMode));
    if (!url.isValid() || !IsHttpScheme(url) || url.host().isEmpty()) {
        header.Error = "the upload URL is not an http or https URL";
        return header;
    }
    if (IsHttps(base)
        && (!IsHttps(url) || url.host().compare(base.host(), Qt::CaseInsensitive) != 0
            || url.port(443) != base.port(443))) {
        header.Error = "the upload URL of an https tunnel is not https on the tunnel's host and port";
        return header;
    }
    header.Result = TTunnelHeader::TResult::Complete;
    header.UploadUrl = url;
    header.Length = second + 2;
    return header;
}

THttpTunnel::THttpTunnel(const std::string& url)
    : m_wakeUp(new TWakeMeSoon)
    , m_timeoutTimer(new QTimer)
    , m_replyContext(new QObject)
    , m_downloader(new QNetworkAccessManager)
    , m_uploader(new QNetworkAccessManager)
    , m_url(url)
{
    m_wakeUp->OnWakeUp = [this, token = m_guard.Token()] {
        TCall call(token);
        CheckForSend();
    };
    QObject::connect(m_timeoutTimer, &QTimer::timeout, m_timeoutTimer, [this, token = m_guard.Token()] {
        TCall call(token);
        CheckTimeout();
    });
    m_timeoutTimer->start(TimeoutCheckIntervalMs);
}

THttpTunnel::~THttpTunnel()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot pass an owner's error on.
    }
    m_guard.End();
    m_wakeUp->OnWakeUp = nullptr;
    m_timeoutTimer->stop();
    QObject::disconnect(m_timeoutTimer, nullptr, nullptr, nullptr);
    ReleaseObject(m_wakeUp);
    ReleaseObject(m_timeoutTimer);
    ReleaseObject(m_replyContext);
    ReleaseObject(m_downloader);
    ReleaseObject(m_uploader);
}

QNetworkProxy THttpTunnel::TunnelProxy() const
{
    if (!Settings.Proxy.empty()) {
        const std::optional<quint16> port = PortNumber(Settings.ProxyPort);
        if (!port)
            throw Exception("Invalid HTTP proxy port " + std::to_string(Settings.ProxyPort));
        // Credentials stay in the proxy object, never in a URL that a message could quote.
        return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(Settings.Proxy), *port,
            QString::fromStdString(Settings.ProxyUsername), QString::fromStdString(Settings.ProxyPassword));
    }
    // Qt's SOCKS engine takes in all the proxy sends, whatever the download may hold,
    // and stalls when the download holds back; so only an HTTP proxy carries the tunnel.
    if (Settings.SocksRequested())
        throw Exception("The HTTP tunnel cannot go through a SOCKS proxy; only through an HTTP proxy");
    // Not even a proxy of the application or the system: the settings say direct.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

bool THttpTunnel::Connect()
{
    Assert(m_tunnelState == TTunnelState::New);
    m_tunnelState = TTunnelState::Connecting;
    try {
        const QNetworkProxy proxy = TunnelProxy();
        m_uploader->setProxy(proxy);
        m_downloader->setProxy(proxy);
        const QUrl url(QString::fromStdString(m_url));
        if (!url.isValid() || !IsHttpScheme(url) || url.host().isEmpty())
            throw Exception("The tunnel URL is not an http or https URL");
        QNetworkRequest request = TunnelRequest(url);
        // The stream is compressed already; a content encoding on top would be
        // inflated by Qt, outside the protocol layer's bound on inflated data.
        request.setRawHeader("Accept-Encoding", "identity");
        m_download = m_downloader->get(request);
        m_download->setReadBufferSize(DownloadReadBufferSize);
        m_headerDeadline = QDeadlineTimer(HeaderTimeoutMs(Settings.RequestTimeout));
    } catch (const std::exception& error) {
        ErrorMessage = "THttpTunnel.Connect, " + ErrorClassName(error) + ", " + error.what() + ", 0, ";
        Close();
        return false;
    }
    QNetworkReply* reply = m_download;
    QObject::connect(reply, &QIODevice::readyRead, m_replyContext, [this, token = m_guard.Token()] {
        TCall call(token);
        DownloadReadyRead();
    });
    QObject::connect(reply, &QNetworkReply::finished, m_replyContext, [this, token = m_guard.Token()] {
        TCall call(token);
        DownloadDone();
    });
#if QT_CONFIG(ssl)
    QObject::connect(reply, &QNetworkReply::sslErrors, m_replyContext,
        [this, token = m_guard.Token()](const QList<QSslError>& errors) {
            TCall call(token);
            m_downloadTlsErrors.clear();
            QSslCertificate certificate;
            for (const QSslError& error : errors) {
                m_downloadTlsErrors
                    += (m_downloadTlsErrors.empty() ? "" : "; ") + error.errorString().toStdString();
                if (certificate.isNull())
                    certificate = error.certificate();
            }
            // Whom the certificate names and who vouches for it, so the trader can tell whose it is.
            if (!certificate.isNull())
                m_downloadTlsErrors += "; the certificate of "
                    + certificate.subjectDisplayName().toStdString() + " issued by "
                    + certificate.issuerDisplayName().toStdString();
        });
#endif
    return true;
}

bool THttpTunnel::DownloadAccepted()
{
    if (m_downloadAccepted)
        return true;
    const QVariant status = m_download->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // A proxy's 407 or a gateway's error page is no tunnel: its lines must never
    // become the upload URL that the login is posted to.
    if (status.toInt() != 200) {
        Fail("THttpTunnel: the tunnel URL answered " + std::to_string(status.toInt()) + " "
            + Reason(m_download) + " instead of 200");
        return false;
    }
    m_downloadAccepted = true;
    return true;
}

void THttpTunnel::DownloadReadyRead()
{
    if (m_download == nullptr || !DownloadAccepted())
        return;
    if (m_tunnelState == TTunnelState::Connecting && !ReadHeader())
        return;
    // The stream itself stays with the reply until ReadData takes it.
    if (m_tunnelState == TTunnelState::Connected && OnDataAvailable
        && (!m_received.isEmpty() || (m_download != nullptr && m_download->bytesAvailable() > 0)))
        OnDataAvailable(this);
}

bool THttpTunnel::ReadHeader()
{
    const TReentrancyGuard::TToken token = m_guard.Token();
    // No more than the header lines may fill: one byte past that decides they are too long.
    m_received += m_download->read(MaxTunnelHeaderSize + 1 - m_received.size());
    const TTunnelHeader header = ParseTunnelHeader(m_received, QUrl(QString::fromStdString(m_url)));
    if (header.Result == TTunnelHeader::TResult::Incomplete)
        return false;
    if (header.Result == TTunnelHeader::TResult::Invalid) {
        Fail("THttpTunnel: " + header.Error);
        return false;
    }
    m_uploadUrl = header.UploadUrl;
    m_received.remove(0, header.Length);
    m_tunnelState = TTunnelState::Connected;
    if (OnSessionConnected) {
        OnSessionConnected(this);
        if (!token.Alive())
            return false;
    }
    return m_tunnelState == TTunnelState::Connected;
}

void THttpTunnel::DownloadDone()
{
    if (m_download == nullptr)
        return;
    const TReentrancyGuard::TToken token = m_guard.Token();
    const bool accepted = DownloadAccepted();
    if (!token.Alive() || m_download == nullptr)
        return;
    if (accepted && m_tunnelState == TTunnelState::Connecting) {
        ReadHeader();
        if (!token.Alive() || m_download == nullptr)
            return;
    }
    if (accepted && m_tunnelState == TTunnelState::Connected) {
        // Bytes that came with the end are delivered before the tunnel closes, and
        // stay readable after it, when the reply is gone.
        m_received += m_download->readAll();
        if (!m_received.isEmpty() && OnDataAvailable) {
            OnDataAvailable(this);
            if (!token.Alive() || m_download == nullptr)
                return;
        }
    }
    if (m_download->error() != QNetworkReply::NoError) {
        const std::string failure = DownloadFailure();
        // Only a failed attempt has its own account; a tunnel that was up simply ended.
        if (m_tunnelState == TTunnelState::Connecting)
            ErrorMessage = "THttpTunnel: " + failure;
        DebugMessage(
            "THttpTunnel: the download ended: " + std::to_string(StatusCode(m_download)) + ", " + failure);
        if (!token.Alive())
            return;
    }
    Close();
}

// The kind of failure, never Qt's text of it, which may quote the URL.
std::string THttpTunnel::DownloadFailure() const
{
    std::string failure = Reason(m_download);
    if (!m_downloadTlsErrors.empty())
        failure += " (" + m_downloadTlsErrors + ")";
    return failure;
}

std::string THttpTunnel::ReadData()
{
    if (m_tunnelState != TTunnelState::Connected && m_tunnelState != TTunnelState::Closed)
        return {};
    QByteArray bytes = std::exchange(m_received, QByteArray());
    // Taking what the reply holds lets the download go on.
    if (m_tunnelState == TTunnelState::Connected && m_download != nullptr)
        bytes += m_download->readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void THttpTunnel::Send(const std::string& bytes)
{
    Assert(m_tunnelState == TTunnelState::Connected || m_tunnelState == TTunnelState::Closed);
    if (m_tunnelState == TTunnelState::Closed || bytes.empty())
        return;
    m_toSend.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    m_wakeUp->RequestWakeUp();
}

void THttpTunnel::CheckForSend()
{
    // Readiness first: a piece is cut only when no upload is outstanding, so Body
    // and Sequence always belong to the upload that is (or will be) posted.
    switch (m_sendState) {
    case TSendState::Idle:
        if (m_toSend.isEmpty())
            return;
        {
            const QByteArray piece = m_toSend.left(MaxPieceSize);
            m_toSend.remove(0, piece.size());
            // The whole body is replaced: a shorter piece must not keep the tail of a longer one.
            m_body = "sequence=" + QByteArray::number(static_cast<qlonglong>(m_sequence))
                + "&body=" + P64Encode(piece);
        }
        break;
    case TSendState::Retry:
        break;
    case TSendState::InFlight:
    case TSendState::Failed:
        return;
    }
    StartUpload();
}

void THttpTunnel::StartUpload()
{
    // The answer of an upload already counted need not end any more.
    ReleaseReply(std::exchange(m_drainingUpload, nullptr));
    m_deadline = QDeadlineTimer(std::max(0, Settings.RequestTimeout));
    m_sendState = TSendState::InFlight;
    try {
        QNetworkRequest request = TunnelRequest(m_uploadUrl);
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        m_upload = m_uploader->post(request, m_body);
        m_upload->setReadBufferSize(MaxUploadAnswerSize);
    } catch (const std::exception& error) {
        LogException(error, CheckForSendLocation);
        const TReentrancyGuard::TToken token = m_guard.Token();
        DebugMessage("Unexpected Exception:  THttpTunnel.CheckForSend, " + ErrorClassName(error) + ", "
            + error.what() + ", 0, ");
        if (!token.Alive())
            return;
        m_sendState = TSendState::Failed;
        Close();
        return;
    }
    QNetworkReply* reply = m_upload;
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, m_replyContext, [this, reply, token = m_guard.Token()] {
            TCall call(token);
            UploadAnswered(reply);
        });
    QObject::connect(reply, &QIODevice::readyRead, m_replyContext, [this, reply, token = m_guard.Token()] {
        TCall call(token);
        UploadAnswered(reply);
        if (call.Alive())
            DrainUploadAnswer(reply);
    });
    QObject::connect(reply, &QNetworkReply::finished, m_replyContext, [this, reply, token = m_guard.Token()] {
        TCall call(token);
        if (reply == m_drainingUpload)
            ReleaseReply(std::exchange(m_drainingUpload, nullptr));
        else
            UploadAnswered(reply);
    });
}

void THttpTunnel::UploadAnswered(QNetworkReply* reply)
{
    // Only the upload outstanding now may move the send state.
    if (reply != m_upload)
        return;
    // The status decides as soon as it is in; without one, only the end of the request does.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && !reply->isFinished())
        return;
    m_upload = nullptr;
    const int statusCode = status.toInt();
    const std::string reason = Reason(reply);
    const bool success = statusCode == 200;
    m_sendState = TSendState::Idle;
    // Whatever the status, the body means nothing; left to end by itself, a short one
    // keeps the connection for the next upload.
    if (!reply->isFinished()) {
        m_drainingUpload = reply;
        m_drainedBytes = 0;
        DrainUploadAnswer(reply);
    } else {
        ReleaseReply(reply);
    }
    if (!success) {
        UploadFailed(statusCode, reason);
        return;
    }
    if (m_errorCount > 0)
        --m_errorCount;
    ++m_sequence;
    m_wakeUp->RequestWakeUp();
}

void THttpTunnel::DrainUploadAnswer(QNetworkReply* reply)
{
    if (reply != m_drainingUpload)
        return;
    // Dropped as it comes; an endless one is cut off.
    m_drainedBytes += reply->skip(reply->bytesAvailable());
    if (m_drainedBytes > MaxUploadAnswerSize)
        ReleaseReply(std::exchange(m_drainingUpload, nullptr));
}

void THttpTunnel::UploadFailed(int statusCode, const std::string& reason)
{
    ++m_errorCount;
    const std::string details
        = std::to_string(statusCode) + ", " + reason + ", state: " + std::to_string(UploaderReady);
    const TReentrancyGuard::TToken token = m_guard.Token();
    if (m_errorCount > MaxErrorCount) {
        DebugMessage("ERROR sending data to server:  " + details);
        if (token.Alive())
            Close();
        return;
    }
    DebugMessage("Error sending data to server:  " + details);
    if (!token.Alive() || m_tunnelState == TTunnelState::Closed)
        return;
    m_sendState = TSendState::Retry;
    m_wakeUp->RequestWakeUp();
}

void THttpTunnel::CheckTimeout()
{
    if (m_tunnelState == TTunnelState::Connecting && m_headerDeadline.hasExpired()) {
        Fail("THttpTunnel: the tunnel's header lines did not come within "
            + std::to_string(HeaderTimeoutMs(Settings.RequestTimeout)) + " ms");
        return;
    }
    if (m_sendState != TSendState::InFlight || !m_deadline.hasExpired())
        return;
    // Counted here, once: the aborted request is detached first and never reports.
    ReleaseReply(std::exchange(m_upload, nullptr));
    m_sendState = TSendState::Idle;
    UploadFailed(0, "timed out after " + std::to_string(std::max(0, Settings.RequestTimeout)) + " ms");
}

void THttpTunnel::Close()
{
    if (m_tunnelState == TTunnelState::Closed)
        return;
    // What the download holds stays readable after the close, as with the TCP
    // transport: a reader that held back gets it when the close is reported.
    if (m_tunnelState == TTunnelState::Connected && m_download != nullptr)
        m_received += m_download->readAll();
    // Closed and detached before aborting: Qt reports an abort at once, and no
    // report may run into a tunnel half closed.
    m_tunnelState = TTunnelState::Closed;
    m_sendState = TSendState::Failed;
    ReleaseReply(std::exchange(m_download, nullptr));
    ReleaseReply(std::exchange(m_upload, nullptr));
    ReleaseReply(std::exchange(m_drainingUpload, nullptr));
    if (OnSessionClosed)
        OnSessionClosed(this);
}

void THttpTunnel::Fail(const std::string& reason)
{
    ErrorMessage = reason;
    const TReentrancyGuard::TToken token = m_guard.Token();
    DebugMessage(reason);
    if (token.Alive())
        Close();
}

void THttpTunnel::DebugMessage(const std::string& text)
{
    if (OnDebugMessage)
        OnDebugMessage(this, text);
}

void THttpTunnel::ReleaseReply(QNetworkReply* reply)
{
    if (reply == nullptr)
        return;
    // Only this tunnel's handlers: Qt's own wiring carries the abort to the connection.
    QObject::disconnect(reply, nullptr, m_replyContext, nullptr);
    // A reply that already failed is finishing by itself; Qt must not be told twice.
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        reply->abort();
    ReleaseObject(reply);
}

void THttpTunnel::ReleaseObject(QObject* object)
{
    m_guard.Release(object);
}
