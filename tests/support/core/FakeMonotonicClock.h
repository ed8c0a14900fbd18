#pragma once

#include <cstdint>
#include <functional>

// A monotonic clock in milliseconds that moves only when told, for code that
// measures ages through a TMonotonicClock.
class FakeMonotonicClock {
public:
    explicit FakeMonotonicClock(std::int64_t startMs = 5'000'000)
        : m_now(startMs)
    { }

    std::int64_t Now() const { return m_now; }
    void AdvanceMs(std::int64_t milliseconds) { m_now += milliseconds; }
    void AdvanceSeconds(std::int64_t seconds) { m_now += seconds * 1000; }
    // A clock function reading this clock; the clock must outlive it.
    std::function<std::int64_t()> Function() const;

private:
    std::int64_t m_now;
};
