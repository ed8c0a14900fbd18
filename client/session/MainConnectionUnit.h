#pragma once

#include "ProductIdentity.h"
#include "SessionHealth.h"
#include "SortedStringSet.h"
#include "TalkWithServer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TWakeMeSoon;

// A listener taking one alert block: category, CR LF, the key/value line.
using TAlertCallback = std::function<void(const std::string& data)>;

// What the session manager takes from its surroundings. The program uses
// Default(); tests hand in a fake clock, a short (or no) timer and a fake transport.
struct TMainConnectionEnvironment {
    // The local date-time in days (one second is 1/86400).
    std::function<double()> Now;
    // The tick interval; 0 or less starts no timer (the owner calls OnTimerTick itself).
    int TimerIntervalMs = 500;
    // The high-resolution counter's counts per second divided by 500; 0 without such a counter.
    std::function<std::int64_t()> ReadCounterRate;
    // Handed to each new protocol layer; unset makes the layer use TCP.
    TTalkWithServer::TTransportFactory CreateTransport;
    // The configuration file whose [Connection] section names the server (or the HTTP tunnel).
    QString ConfigFile = QString::fromLatin1(ConfigFileName);

    static TMainConnectionEnvironment Default();
};

// Keeps the client logged in to the alert server: holds the credentials, the
// categories and the alert listeners, makes a protocol layer per connection and
// sends the login sequence on it, pings every five seconds, replaces the layer
// when the connection ends or stalls, and keeps a one-line status text.
class TMainConnection {
public:
    static constexpr const char* DefaultAddress = "localhost:9339";

    TMainConnection();
    explicit TMainConnection(TMainConnectionEnvironment environment);
    // The program's instance is never destroyed; tests destroy their own.
    ~TMainConnection();
    TMainConnection(const TMainConnection&) = delete;
    TMainConnection& operator=(const TMainConnection&) = delete;

    // A change (or any call while stopped) stores the value and resets the connection.
    void SetUsername(const std::string& name);
    void SetPassword(const std::string& password);
    // Drops the current connection, connects afresh, forgets STOP and the session id.
    void ResetConnection();
    // Subscribes at the next login; empty and case-blind duplicates are ignored.
    void AddCategory(const std::string& category);
    void AddAlertListener(TAlertCallback listener);
    // The listen request's callback; the fake-data form calls it with Success true.
    void DeliverAlertData(bool Success, const std::string& Data, const TMessageToServer& Message);

    const std::string& Status() const { return m_status; }
    // Notifies OnStatusChange only when the text changes.
    void SetStatus(const std::string& text);
    std::function<void()> OnStatusChange;

    // The local date-time in days on the session's clock.
    double Now() const { return m_environment.Now(); }
    // Whether alerts flow now, and since when; listeners hear every change.
    const TSessionHealth& Health() const { return m_health.Current(); }
    void AddHealthListener(TSessionHealthTracker::TListener listener)
    {
        m_health.AddListener(std::move(listener));
    }

    // The 500 ms tick: reap a closed layer, ping, detect a stall.
    void OnTimerTick();

    const std::string& Username() const { return m_username; }
    const std::string& Address() const { return m_settings.ServerAddress; }
    // From [Connection] "http tunnel url": when set, every connection goes through that HTTP tunnel.
    const std::string& HttpTunnelUrl() const { return m_settings.HttpTunnelUrl; }
    bool Stopped() const { return m_stopped; }
    const std::string& SessionId() const { return m_sessionId; }
    int TicksSincePing() const { return m_ticksSincePing; }
    std::int64_t CounterRate() const { return m_counterRate; }
    const TSortedStringSet& Categories() const { return m_categories; }
    // The current protocol layer, absent between connections.
    TTalkWithServer* Server() const { return m_server.get(); }

private:
    bool HasCredentials() const;
    void CreateServer();
    void SendLoginSequence();
    void ConnectNow();
    void DropServer();
    void RestartServer();
    void ScheduleNextPing();
    void ReapClosedServer();
    // Tells the trader why the connection ended: in the status line, and once
    // per new reason in the debug log.
    void ReportFailure(const std::string& reason);
    // The text with the passwords and the tunnel URL's query left out.
    std::string Redacted(std::string text) const;
    void SendPing();
    void OnPingResponse(bool Success, const std::string& Response, const TMessageToServer& Message);
    void OnFirstPingResponse(bool Success, const std::string& Response, const TMessageToServer& Message);
    void OnLoginResponse(bool Success, const std::string& Response, const TMessageToServer& Message);

    TMainConnectionEnvironment m_environment;
    std::string m_username;
    std::string m_password;
    // From [Connection]; every protocol layer gets a copy.
    TConnectionSettings m_settings;
    bool m_stopped = false;
    std::string m_sessionId;
    std::unique_ptr<QTimer> m_timer;
    int m_ticksSincePing = 0;
    TSortedStringSet m_categories;
    std::unique_ptr<TTalkWithServer> m_server;
    std::unique_ptr<TWakeMeSoon> m_wakeUp;
    std::int64_t m_counterRate = 0;
    TRequestHandle m_lastPing;
    double m_nextPingTime = 0;
    std::vector<TAlertCallback> m_listeners;
    std::string m_status;
    // The failure last told, until a connection works again.
    std::string m_reportedFailure;
    TSessionHealthTracker m_health;
};

// The process's single session manager, created on the first call (which names
// the configuration file it reads the server from) and never destroyed.
TMainConnection& MainConnection(const QString& configFile = QString::fromLatin1(ConfigFileName));

// A time format (QLocale's format letters, text in single quotes) with its
// time-zone fields left out, along with the blanks or brackets around them:
// "h:mm:ss AP t" gives "h:mm:ss AP".
QString TimeFormatWithoutZone(const QString& format);
