#pragma once

#include "AlertGenerator.h"
#include "SimulatorOptions.h"

#include <QFile>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <set>
#include <string>

// The alert server's side of the protocol on one listening socket: accepts
// connections and gives each its own TSimulatedClient. Single-threaded and
// event-driven; every log line goes to standard output at once.
class TAlertServerSimulator : public QObject {
public:
    explicit TAlertServerSimulator(TSimulatorOptions options);

    // Starts listening; on failure returns false with the reason in error.
    bool Start(QString& error);
    // "<address>:<port>" of the listening socket, with the real port when 0 was asked for.
    QString ListenDescription() const;
    // Where a local bridge reaches the listening socket (loopback when listening on every address).
    QHostAddress BridgeAddress() const;
    quint16 ListenPort() const { return m_listener.serverPort(); }

    void Log(const std::string& line);
    // Copies bytes sent to a client into the --record file, when there is one.
    void Record(const std::string& bytes);
    const TSimulatorOptions& Options() const { return m_options; }
    TAlertGenerator& Generator() { return m_generator; }

    bool Accepts(const std::string& username, const std::string& password) const;
    std::string NewSessionId();
    bool IssuedSession(const std::string& sessionId) const { return m_issued.count(sessionId) != 0; }

private:
    void AcceptPending();
    // The --outage cycle: drop every connection, turn new ones away, accept again.
    void StartOutage();

    TSimulatorOptions m_options;
    TAlertGenerator m_generator;
    QTcpServer m_listener;
    int m_clientCount = 0;
    int m_sessionCount = 0;
    std::set<std::string> m_issued;
    QFile m_record;
    QTimer m_outageTimer;
    QTimer m_outageEnd;
};
