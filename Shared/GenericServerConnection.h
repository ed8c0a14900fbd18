#pragma once

#include <functional>
#include <string>

// A byte-stream transport under the protocol layer, used for one connection
// attempt only: created, connected once, destroyed when the connection is over.
// All work is asynchronous on the GUI thread; the events report the outcome.
class TGenericServerConnection {
public:
    using TNotify = std::function<void(TGenericServerConnection* sender)>;
    using TDebugMessage = std::function<void(TGenericServerConnection* sender, const std::string& text)>;

    // What RequestTimeout stands for when it is 0 or less and no time limit at all would be wrong.
    static constexpr int DefaultRequestTimeoutMs = 30000;

    virtual ~TGenericServerConnection() = default;

    // SOCKS proxy settings; port and level are decimal texts ("4" or "5").
    std::string SocksServer;
    std::string SocksPort;
    std::string SocksUsercode;
    std::string SocksPassword;
    std::string SocksLevel;
    // HTTP proxy settings, used only by the HTTP tunnel.
    std::string ProxyUsername;
    std::string ProxyPassword;
    std::string Proxy;
    int ProxyPort = 0;
    int RequestTimeout = 0; // milliseconds, HTTP tunnel only

    TNotify OnSessionClosed;    // the connection has ended, or the attempt failed
    TNotify OnSessionConnected; // the connection is up and Send may be used
    TNotify OnDataAvailable;    // received bytes wait for ReadData
    TDebugMessage OnDebugMessage;

    // The transport's own account of a failed connection attempt.
    std::string ErrorMessage;

    // Starts the attempt; false when it failed at once (OnSessionClosed has then fired).
    virtual bool Connect() = 0;
    virtual void Send(const std::string& bytes) = 0;
    // Ends the connection; the end is reported through OnSessionClosed.
    virtual void Close() = 0;
    // Takes every byte received so far (possibly none).
    virtual std::string ReadData() = 0;

protected:
    TGenericServerConnection() = default;
    TGenericServerConnection(const TGenericServerConnection&) = delete;
    TGenericServerConnection& operator=(const TGenericServerConnection&) = delete;
};
