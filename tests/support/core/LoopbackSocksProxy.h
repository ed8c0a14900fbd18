#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <string>

class QTcpSocket;

// A SOCKS 5 proxy on a free loopback port for the transports' tests, for one
// client: it takes no authentication, or a user name and password when it
// requires them, connects to the IPv4 address or host name the client names and
// relays both ways; or it refuses as the test says. It holds nothing back, so UnsentToClient tells how much
// of what the target sent the client has not taken yet.
class TLoopbackSocksProxy : public QObject {
public:
    TLoopbackSocksProxy();
    ~TLoopbackSocksProxy() override;

    bool Listen();
    quint16 Port() const { return m_listener.serverPort(); }

    bool RequirePassword = false;
    bool RefusePassword = false;
    // The reply code to a connection request; not 0 refuses it.
    unsigned char Reply = 0;
    // A refusal of only its first two bytes before the proxy hangs up.
    bool ShortReply = false;
    // The version byte of the answer to the user name and password (RFC 1929 says 1).
    char PasswordAnswerVersion = '\x01';
    // Takes the connection and never answers.
    bool Silent = false;

    // As the client gave them; Target is "<address>:<port>".
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    const std::string& Target() const { return m_target; }
    qint64 UnsentToClient() const;

private:
    void ReadClient(QTcpSocket* client);

    QTcpServer m_listener;
    // Both live as long as the proxy.
    QTcpSocket* m_client = nullptr;
    QTcpSocket* m_relay = nullptr;
    QByteArray m_fromClient;
    enum class TStage { Greeting, Password, Request, Relaying } m_stage = TStage::Greeting;
    std::string m_user;
    std::string m_password;
    std::string m_target;
};
