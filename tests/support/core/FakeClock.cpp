/*
 * Steps a clock kept in days: advancing 43200 seconds adds 0.5.
 */
#include "FakeClock.h"

void FakeClock::AdvanceSeconds(double seconds)
{
    m_now += seconds / 86400.0;
}

std::function<double()> FakeClock::Function() const
{
    return [this] { return m_now; };
}
