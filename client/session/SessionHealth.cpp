/*
 * Keeps one current TSessionHealth and tells listeners when it changes. The four report methods
 * each compare the report with the stored condition, build a fresh value and pass it to Change,
 * which stores it and runs the listeners. m_hasWorked is set by the first answer that counts and
 * is not cleared again, so it separates a first login from a reconnect.
 */
#include "SessionHealth.h"

#include "DebugLog.h"

#include <utility>

namespace {
const char* const ListenerLocation = "SessionHealth, TSessionHealthTracker.Change";
}

TSessionHealthTracker::TSessionHealthTracker(double now)
{
    m_health.Since = now;
}

void TSessionHealthTracker::AddListener(TListener listener)
{
    m_listeners.push_back(std::move(listener));
}

void TSessionHealthTracker::NotLoggedIn(double now)
{
    if (m_health.Condition == TSessionCondition::NotLoggedIn)
        return;
    TSessionHealth health;
    // An outage keeps its start: work lost at 10.5 and credentials gone at 10.7 still give 10.5.
    health.Since = m_health.Working() ? now : m_health.Since;
    Change(std::move(health));
}

void TSessionHealthTracker::Lost(TSessionCondition reason, double now)
{
    TSessionHealth health;
    switch (m_health.Condition) {
    case TSessionCondition::Working:
        health.Condition = reason;
        health.Since = now;
        break;
    case TSessionCondition::NotLoggedIn:
    case TSessionCondition::Stopped:
        // New credentials: a fresh attempt, which is a reconnect only when a
        // session has worked before.
        health.Condition = m_hasWorked ? reason : TSessionCondition::Connecting;
        health.Since = m_health.Since;
        break;
    // Connecting, Disconnected and Stalled end here, so a Disconnected report during a stall
    // changes neither cause nor start.
    default:
        return;
    }
    Change(std::move(health));
}

void TSessionHealthTracker::Stopped(const std::string& text, double now)
{
    TSessionHealth health;
    health.Condition = TSessionCondition::Stopped;
    health.Since = m_health.Working() ? now : m_health.Since;
    health.StopText = text;
    Change(std::move(health));
}

void TSessionHealthTracker::Answered(double now)
{
    // Repeated answers leave Since at the first one, and Stopped is left only through Lost or
    // NotLoggedIn.
    if (m_health.Working() || m_health.Condition == TSessionCondition::Stopped)
        return;
    TSessionHealth health;
    health.Condition = TSessionCondition::Working;
    health.Since = now;
    // Read before the flag is set below: a first login gives 0, a loss at 5.25 answered at 5.5
    // gives 5.25.
    health.LostAt = m_hasWorked ? m_health.Since : 0;
    m_hasWorked = true;
    Change(std::move(health));
}

void TSessionHealthTracker::Change(TSessionHealth health)
{
    if (health.Condition == m_health.Condition && health.Since == m_health.Since
        && health.StopText == m_health.StopText)
        return;
    // Stored before the calls, so a listener that reads Current() sees the new health.
    m_health = std::move(health);
    // Indexed: a listener may add another, which hears the next change.
    const std::size_t count = m_listeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy, because a listener that adds another may make the vector reallocate while this
        // one runs.
        const TListener listener = m_listeners[i];
        // A failing window must not disturb the connection or the other windows.
        GuardedCall(ListenerLocation, listener);
    }
}
