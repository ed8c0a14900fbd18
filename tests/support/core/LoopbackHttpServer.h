#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QSslConfiguration;
class QTcpSocket;

// A small HTTP/1.1 server on a free loopback port for the tunnel's tests. Every
// request is kept in arrival order; the test answers it, streams a body on it,
// or leaves it hanging. By default a GET gets a streamed 200 answer the test
// then writes to, and a POST gets 200 at once. It speaks https instead when it
// listens with the test certificate, which no client trusts.
class TLoopbackHttpServer : public QObject {
public:
    struct TRequest {
        QByteArray Method;
        QByteArray Target; // as on the request line: a path, or an absolute URL through a proxy
        QList<QByteArray> HeaderLines;
        QByteArray Body;
        QTcpSocket* Socket = nullptr; // absent once the client has gone
        bool Answered = false;
    };

    TLoopbackHttpServer();
    ~TLoopbackHttpServer() override;

    bool Listen();
    // Https with the certificate of tls/loopback.crt (self-signed, for 127.0.0.1),
    // offering the given protocols by ALPN (none: no ALPN).
    bool ListenTls(const QList<QByteArray>& protocols = {});
    // The protocol agreed by ALPN on each connection, in the order they came.
    const QList<QByteArray>& NegotiatedProtocols() const { return m_negotiated; }
    quint16 Port() const { return m_listener->serverPort(); }
    // "http://127.0.0.1:<port>" (or https) followed by path.
    std::string Url(const std::string& path) const;

    // Called for each request as it arrives; returning false leaves the default answer.
    std::function<bool(int index)> OnRequest;

    const std::deque<TRequest>& Requests() const { return m_requests; }
    int Count(const QByteArray& method) const;
    // Index of the n-th request (from 0) of the method, or -1.
    int IndexOf(const QByteArray& method, int n = 0) const;
    QByteArray Header(int index, const QByteArray& name) const;

    void Respond(int index, int status, const QByteArray& reason, const QByteArray& body = {});
    // Sends the status line and headers of a body that lasts until EndStream.
    void StartStream(int index, int status = 200, const QByteArray& reason = "OK");
    void Write(int index, const QByteArray& bytes);
    // Bytes written on the request's connection that the client has not taken yet.
    qint64 Unsent(int index) const;
    // Ends a streamed body by closing the connection.
    void EndStream(int index);

private:
    bool Start(std::unique_ptr<QTcpServer> listener);
    void ReadRequests(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_listener;
    std::deque<TRequest> m_requests;
    QList<QByteArray> m_negotiated;
};

// While it lives, the process's default TLS settings trust the loopback server's
// certificate, so a client made meanwhile gets past the handshake.
class TTrustLoopbackCertificate {
public:
    TTrustLoopbackCertificate();
    ~TTrustLoopbackCertificate();
    TTrustLoopbackCertificate(const TTrustLoopbackCertificate&) = delete;
    TTrustLoopbackCertificate& operator=(const TTrustLoopbackCertificate&) = delete;

private:
    std::unique_ptr<QSslConfiguration> m_before;
};

// One tunnel upload body, "sequence=<n>&body=<P64>", taken apart with the
// independent decoder of the wire codec; false when it has another form.
bool ParseTunnelUpload(const QByteArray& body, std::int64_t& sequence, std::string& bytes);
