#pragma once

#include "GenericServerConnection.h"

#include <memory>
#include <string>

class QTcpSocket;

// The plain TCP transport. Connect only starts the attempt: the host name is
// resolved and the connection made in the background, and the outcome arrives
// through the events, so no call ever blocks the GUI thread on the network.
// A handler may close or destroy the transport from inside any event.
class TSocketServerConnection : public TGenericServerConnection {
public:
    enum class TState { Connecting, Connected, Closed };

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
    struct TShared;
    class TSocketCall;

    void SocketStateChanged(int socketState);
    void SocketError(int socketError);
    void SessionClosed();
    void FailConnect(const std::string& errorType, const std::string& message);
    void ReleaseSocket();

    QTcpSocket* m_socket = nullptr;
    std::string m_host;
    std::string m_port;
    TState m_state = TState::Connecting;
    // Outlives this object while a socket call or signal is on the stack, so those
    // frames can tell that a handler destroyed the transport under them.
    std::shared_ptr<TShared> m_shared;
};
