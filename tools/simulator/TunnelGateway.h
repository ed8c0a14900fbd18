#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QTcpSocket;
class TAlertServerSimulator;

// Decodes P64 text (the client's upload encoding); false for a character
// outside the alphabet or a length no encoding gives. The client has no
// decoder: this is the server's side.
bool DecodeP64(const QByteArray& text, QByteArray& bytes);

// The alert server's HTTP tunnel: one streaming GET per tunnel whose chunked
// body carries the server's stream, and numbered POSTs carrying the client's.
// Each tunnel is bridged to the simulator's own TCP port, so the protocol side
// is the very same as for a direct connection. Uploads are applied in sequence
// order and each number once: a repeated one is answered 200 and dropped.
class TTunnelGateway : public QObject {
public:
    TTunnelGateway(TAlertServerSimulator& server, QHostAddress serverAddress, quint16 serverPort);
    ~TTunnelGateway() override;

    bool Start(QString& error);
    QString ListenDescription() const;

private:
    struct TSession;
    struct TConnection {
        QByteArray Input;
        // The socket carries a download, or an upload left unanswered: no more requests on it.
        bool Dedicated = false;
    };

    void AcceptPending();
    void ReadRequests(QTcpSocket* socket);
    void HandleRequest(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
        const QByteArray& body);
    void OpenTunnel(QTcpSocket* socket);
    void HandleUpload(QTcpSocket* socket, const std::string& id, const QByteArray& body);
    void EndDownload(const std::string& id, const std::string& reason);
    void ForgetSession(const std::string& id);
    void Respond(QTcpSocket* socket, int status, const char* reason, const QByteArray& body = {});
    void Log(const std::string& line);

    TAlertServerSimulator& m_server;
    QHostAddress m_serverAddress;
    quint16 m_serverPort;
    QTcpServer m_listener;
    std::map<QTcpSocket*, TConnection> m_connections;
    std::map<std::string, std::unique_ptr<TSession>> m_sessions;
    int m_tunnelCount = 0;
};
