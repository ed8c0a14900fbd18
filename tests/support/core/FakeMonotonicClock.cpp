/*
 * Hands out a function that reads the clock live, so later advances show.
 */
#include "FakeMonotonicClock.h"

std::function<std::int64_t()> FakeMonotonicClock::Function() const
{
    return [this] { return m_now; };
}
