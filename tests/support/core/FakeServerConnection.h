#pragma once

#include "GenericServerConnection.h"
#include "TransportFactory.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A transport the test drives by hand. It keeps the contract of the real one:
// Connect once, events fired synchronously from the calls that cause them, Send
// while connecting is a programming error, Send after closing is dropped, and
// destroying a transport that is not closed reports the closing once.
//
// Every live fake is listed in a registry, so a test can reach the transport
// that a factory made deep inside the code under test.
class TFakeServerConnection : public TGenericServerConnection {
public:
    enum class TState { Connecting, Connected, Closed };
    using TFactory = TTransportFactory;

    explicit TFakeServerConnection(std::string host = {}, std::string port = {});
    ~TFakeServerConnection() override;

    // A factory for TTalkWithServer::CreateTransport (or any layer taking one): each
    // fake, tunnel or not, carries the settings and the host and port of
    // ServerAddress; setup, when set, runs on it before it is handed out.
    static TFactory Factory(std::function<void(TFakeServerConnection&)> setup = {});
    // The fakes alive now, oldest first.
    static const std::vector<TFakeServerConnection*>& Instances();
    // The newest live fake, or nullptr.
    static TFakeServerConnection* Latest();
    // How many fakes were ever created in this process.
    static int CreatedCount();

    bool Connect() override;
    void Send(const std::string& bytes) override;
    void Close() override;
    std::string ReadData() override;

    // Test controls.
    void ReportConnected();
    // Reports the end of the connection; a non-empty text first becomes ErrorMessage.
    void ReportClosed(const std::string& errorMessage = {});
    // Queues bytes for ReadData and fires OnDataAvailable.
    void Deliver(const std::string& bytes);
    void ReportDebugMessage(const std::string& text);

    // When set, Connect fails at once: ErrorMessage takes this text, OnSessionClosed
    // fires inside Connect, and Connect returns false.
    bool FailConnect = false;
    std::string FailConnectMessage = "DNS error";

    const std::string& Host() const { return m_host; }
    const std::string& Port() const { return m_port; }
    TState State() const { return m_state; }
    bool ConnectCalled() const { return m_connectCount > 0; }
    int ConnectCount() const { return m_connectCount; }
    int CloseCount() const { return m_closeCount; }
    // Each Send in order, and all of them joined.
    const std::vector<std::string>& Sends() const { return m_sends; }
    std::string SentBytes() const;
    // Bytes delivered but not yet read.
    const std::string& Unread() const { return m_incoming; }

private:
    std::string m_host;
    std::string m_port;
    TState m_state = TState::Connecting;
    int m_connectCount = 0;
    int m_closeCount = 0;
    std::vector<std::string> m_sends;
    std::string m_incoming;
};
