#pragma once

#include <functional>
#include <string>
#include <vector>

// Whether the session delivers alerts now, and if not, why.
enum class TSessionCondition {
    // No user name or password yet: nothing is being tried.
    NotLoggedIn,
    // Logging in for the first time since the credentials were given.
    Connecting,
    // The connection ended; a new one is being made.
    Disconnected,
    // The server stopped answering pings; the connection is being replaced.
    Stalled,
    // The server refused the login (STOP); nothing more is tried.
    Stopped,
    // Logged in and answering.
    Working,
};

// The session's condition as the windows show it. Times are local date-times
// in days, as the session manager's clock gives them.
struct TSessionHealth {
    TSessionCondition Condition = TSessionCondition::NotLoggedIn;
    // When the condition began: for an outage, the moment the session stopped
    // working, however many reconnect attempts followed.
    double Since = 0;
    // While working again after an outage: when that outage began; 0 after
    // the first login, which follows no loss.
    double LostAt = 0;
    // The server's refusal, for Stopped.
    std::string StopText;

    bool Working() const { return Condition == TSessionCondition::Working; }
};

// Keeps the session's health from what the session manager reports, and tells
// its listeners whenever it changes.
class TSessionHealthTracker {
public:
    using TListener = std::function<void()>;

    explicit TSessionHealthTracker(double now);

    const TSessionHealth& Current() const { return m_health; }
    void AddListener(TListener listener);

    // The credentials are gone: nothing is tried until they are given.
    void NotLoggedIn(double now);
    // The connection was lost or is being replaced for `reason` (Disconnected
    // or Stalled); an outage already under way keeps its cause and its start.
    void Lost(TSessionCondition reason, double now);
    void Stopped(const std::string& text, double now);
    // An answer from the server on a logged-in connection.
    void Answered(double now);

private:
    void Change(TSessionHealth health);

    TSessionHealth m_health;
    bool m_hasWorked = false;
    std::vector<TListener> m_listeners;
};
