/*
 * Each call of the returned function loads m_now afresh.
 */
#include "SharedFakeClock.h"

std::function<std::int64_t()> SharedFakeClock::Function() const
{
    return [this] { return m_now.load(); };
}
