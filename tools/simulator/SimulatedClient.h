#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

class QTcpSocket;
class TAlertServerSimulator;

// One client connection of the simulator: checks the plain negotiation text,
// inflates the client's zlib stream into length-prefixed requests, answers
// them in response frames on its own deflate stream, and streams alerts for
// the subscribed categories once the client listens. zlib is driven directly
// here, independently of the client's compression classes.
class TSimulatedClient : public QObject {
public:
    TSimulatedClient(TAlertServerSimulator& server, QTcpSocket* socket, int number);
    ~TSimulatedClient() override;
    TSimulatedClient(const TSimulatedClient&) = delete;
    TSimulatedClient& operator=(const TSimulatedClient&) = delete;

private:
    using TFields = std::vector<std::pair<std::string, std::string>>;
    enum class TParse { Incomplete, Complete, Invalid };

    struct TSubscription {
        std::string Category;
        qint64 StartMs = 0;
        qint64 Sent = 0;
    };

    void ReadAvailable();
    // Consumes the negotiation text from the front of bytes; false when it is wrong.
    bool TakeNegotiation(std::string& bytes);
    bool Inflate(const std::string& bytes);
    void ProcessRequests();
    // One message starting at from; on Complete, end is the offset after its terminator.
    TParse ParseMessage(std::size_t from, TFields& fields, std::size_t& end) const;
    void HandleRequest(const TFields& fields);
    void HandleLogin(std::int32_t messageId, const TFields& fields);
    void ApplyFaultAfterLogin();
    void SendAlerts();

    void QueueFrame(std::int32_t id, const std::string& body);
    void QueueFrameHeader(std::int32_t id, std::int32_t length);
    void Deflate(const std::string& bytes, int flush);
    // Ends the burst with a sync flush and writes it to the socket.
    void Flush();
    void Drop(const std::string& reason);
    // Writes to the socket, and to the recording when this connection is recorded.
    void Write(const char* data, qint64 size);
    void Log(const std::string& line);

    TAlertServerSimulator& m_server;
    QTcpSocket* m_socket;
    const int m_number;
    z_stream m_inflater {};
    z_stream m_deflater {};
    std::string m_handshake;
    bool m_negotiated = false;
    std::string m_plain; // inflated request bytes not yet parsed
    std::string m_compressed; // deflated output not yet written
    bool m_unflushed = false; // frames deflated since the last sync flush
    bool m_closing = false;
    bool m_loggedIn = false;
    bool m_faultApplied = false;
    bool m_closeAfterReply = false;
    std::int32_t m_listenId = 0;
    bool m_listening = false;
    std::vector<TSubscription> m_subscriptions;
    qint64 m_alertsSent = 0;
    QElapsedTimer m_clock;
    QTimer m_alertTimer;
    QFile m_record;
};
