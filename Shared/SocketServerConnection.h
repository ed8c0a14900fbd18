#pragma once

#include "GenericServerConnection.h"
#include "ReentrancyGuard.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QHostInfo;
class QObject;
class QTcpSocket;

// The plain TCP transport. Connect only starts the attempt: the host name is
// resolved and the connection made in the background, and the outcome arrives
// through the events, so no call ever blocks the GUI thread on the network.
// SOCKS 5 is spoken here, on a plain socket, so that the socket's bound on what
// it takes before it is read holds through a proxy as well.
// A handler may close or destroy the transport from inside any event.
class TSocketServerConnection : public TGenericServerConnection {
public:
    enum class TState { Connecting, Connected, Closed };
    // Resolves a host name and calls done with the result, later or at once, but
    // never after context is gone.
    using THostLookup = std::function<void(
        const QString& name, QObject* context, std::function<void(const QHostInfo& result)> done)>;

    // Unset means the system's resolver.
    THostLookup LookupHost;

    // The whole attempt, name lookup and SOCKS exchange included, must end within
    // this long; it is shorter than the session's stall restart, so that the
    // trader is told the attempt timed out.
    static constexpr int DefaultConnectTimeoutMs = 10000;
    int ConnectTimeoutMs = DefaultConnectTimeoutMs;

    TSocketServerConnection(const std::string& host, const std::string& port);
    ~TSocketServerConnection() override;

    bool Connect() override;
    void Send(const std::string& bytes) override;
    void Close() override;
    std::string ReadData() override;

    const std::string& Host() const { return m_host; }
    const std::string& Port() const { return m_port; }
    TState State() const { return m_state; }

private:
    using TCall = TReentrancyGuard::TCall;

    enum class TSocksStage { Off, Greeting, Password, Request, Done };

    void HostLookedUp(const QHostInfo& result);
    void SocketConnected();
    void SendSocksRequest();
    void ReadSocksAnswers();
    void FailSocks(const std::string& reason);
    void ConnectTimedOut();
    void ConnectToNextTarget();
    void SocketStateChanged(int socketState);
    void SocketError(int socketError);
    void NoteConnectFailure(int socketError);
    void SessionClosed();
    void FailConnect(const std::string& errorType, const std::string& message);
    void ReleaseSocket();

    QTcpSocket* m_socket = nullptr;
    std::string m_host;
    std::string m_port;
    TState m_state = TState::Connecting;
    quint16 m_portNumber = 0;
    // Where the socket itself connects: the server, or the SOCKS proxy.
    quint16 m_connectPort = 0;
    TSocksStage m_socksStage = TSocksStage::Off;
    // Where to connect, tried in order: the addresses the name resolved to, the
    // host itself when it is an address, or the SOCKS proxy.
    QStringList m_targets;
    qsizetype m_nextTarget = 0;
    bool m_insideConnect = false;
    // A failure reported from inside the socket's own connect call is handled by
    // the caller, which may still try the next address.
    bool m_insideSocketConnect = false;
    // Lets the frames of socket calls and signals tell that a handler destroyed
    // the transport under them, and keeps the socket until they return.
    TReentrancyGuard m_guard;
};
