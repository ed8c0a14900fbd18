#pragma once

#include <functional>

// A local clock in days (one second is 1/86400) that moves only when told, for
// code that takes its "now" as a function.
class FakeClock {
public:
    explicit FakeClock(double startDays = 45000.5)
        : m_now(startDays)
    { }

    double Now() const { return m_now; }
    void AdvanceSeconds(double seconds);
    // A "now" function reading this clock; the clock must outlive it.
    std::function<double()> Function() const;

private:
    double m_now;
};
