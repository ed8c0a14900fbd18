#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

// Runs the alert-server simulator as a child process on a free loopback port,
// with a Mevra.ini of the test's own in a temporary directory, and collects its
// log lines. Every wait is bounded; the process is killed when this object goes.
class SimulatorProcess {
public:
    // iniText is the content of the Mevra.ini both the simulator and the client read.
    explicit SimulatorProcess(const std::string& iniText);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts it with --port 0 and the extra arguments; false when it did not report
    // "listening on" within the time limit. With "--tunnel-port" among the arguments
    // the client is sent through the simulator's HTTP tunnel.
    bool Start(const QStringList& extraArguments, int timeoutMs = 10000);
    int Port() const { return m_port; }
    // A "key=value" line Start adds to the [Connection] section it writes.
    void AddConnectionLine(const std::string& line) { m_connectionLines += line + "\n"; }
    // The port of the HTTP tunnel, 0 when none is served.
    int TunnelPort() const { return m_tunnelPort; }
    // The Mevra.ini path; after Start its [Connection] address names the simulator,
    // and its "http tunnel url" the tunnel when one is served.
    QString IniPath() const;

    // Log lines so far (the event loop must run for more to arrive).
    const std::vector<std::string>& Lines();
    int CountLinesContaining(const std::string& text);
    // Runs the event loop until a line containing text has arrived, at most timeoutMs.
    bool WaitForLine(const std::string& text, int timeoutMs = 10000);
    std::string AllOutput();
    // The session the simulator issued to its client-th connection (counted
    // from 1) as its log tells; empty when none is logged yet.
    std::string SessionIssuedTo(int client);

private:
    void Collect();

    std::string m_iniText;
    QTemporaryDir m_directory;
    QProcess m_process;
    std::string m_partial;
    std::vector<std::string> m_lines;
    int m_port = 0;
    int m_tunnelPort = 0;
    std::string m_connectionLines;
};
