#pragma once

#include <cstdint>
#include <functional>

// Milliseconds on a clock that only moves forward, whatever happens to the
// wall clock; ages are measured on it. Tests hand in a clock they step.
using TMonotonicClock = std::function<std::int64_t()>;

// The process's steady clock.
std::int64_t SteadyClockMilliseconds();
