#pragma once

#include "ConnectionSettings.h"

#include <functional>
#include <string>

// A byte-stream transport under the protocol layer, used for one connection
// attempt only: created, connected once, destroyed when the connection is over.
// All work is asynchronous on the GUI thread; the events report the outcome.
class TGenericServerConnection {
public:
    using TNotify = std::function<void(TGenericServerConnection* sender)>;
    using TDebugMessage = std::function<void(TGenericServerConnection* sender, const std::string& text)>;

    virtual ~TGenericServerConnection() = default;

    // Filled by the owner before Connect.
    TConnectionSettings Settings;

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
