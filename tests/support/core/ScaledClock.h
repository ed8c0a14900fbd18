#pragma once

#include <functional>

// The session manager's "now" in local days (one second is 1/86400), running a
// given number of times faster than real time, so that pings fall due and a
// stall shows within a test's few seconds.
class ScaledClock {
public:
    explicit ScaledClock(double speed, double startDays = 45000.0)
        : m_speed(speed)
        , m_now(startDays)
    { }

    double Now() const { return m_now; }
    // Moves on by this much real time, scaled: for a test that steps the clock
    // from a timer of its own and so decides when time stands still.
    void AdvanceRealMs(double realMs);
    // A "now" function reading this clock; the clock must outlive it.
    std::function<double()> Function() const;

    // A "now" function that runs by itself from this call on, speed times
    // faster than real time.
    static std::function<double()> FollowingRealTime(double speed, double startDays = 45000.0);

private:
    double m_speed;
    double m_now;
};
