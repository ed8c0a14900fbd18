/*
 * Turns real milliseconds into scaled days, added step by step or read from a running timer.
 */
#include "ScaledClock.h"

#include <QElapsedTimer>

#include <memory>

namespace {
double ScaledDays(double realMs, double speed)
{
    // At speed 60, 1000 ms become 60 seconds, or 1/1440 of a day.
    return realMs * speed / 86400000.0;
}
} // namespace

void ScaledClock::AdvanceRealMs(double realMs)
{
    m_now += ScaledDays(realMs, m_speed);
}

std::function<double()> ScaledClock::Function() const
{
    return [this] { return m_now; };
}

std::function<double()> ScaledClock::FollowingRealTime(double speed, double startDays)
{
    // Shared, so copies of the function keep one starting point.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    return [elapsed, speed, startDays] {
        return startDays + ScaledDays(static_cast<double>(elapsed->elapsed()), speed);
    };
}
