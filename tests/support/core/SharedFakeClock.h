#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// A clock in milliseconds that moves only when told and may be read on another
// thread, for code under test that runs a thread of its own (the journal's writer).
class SharedFakeClock {
public:
    explicit SharedFakeClock(std::int64_t startMs = 5'000'000)
        : m_now(startMs)
    { }

    std::int64_t Now() const { return m_now.load(); }
    void AdvanceMs(std::int64_t milliseconds) { m_now.fetch_add(milliseconds); }
    // A clock function reading this clock; the clock must outlive it.
    std::function<std::int64_t()> Function() const;

private:
    std::atomic<std::int64_t> m_now;
};
