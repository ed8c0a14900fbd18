#pragma once

#include <functional>

// Runs the event loop until the condition holds or the time limit passes;
// returns whether the condition held. Every wait in the tests is bounded this way.
bool RunEventLoopUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the event loop for the given time, handling posted events and timers.
void RunEventLoopFor(int milliseconds);
