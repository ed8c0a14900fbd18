#pragma once

#include "Errors.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The process-wide debug log. Errors caught where the connection code calls out
// to other code are written here so that they are visible without stopping the
// connection. The GUI installs the debug window as the sink; until then (and in
// tests that install none) lines go to standard error.
using TDebugLogSink = std::function<void(const std::string& line)>;

// Installs the sink that receives every line; an empty function restores the default.
// Returns the sink that was installed before.
TDebugLogSink SetDebugLogSink(TDebugLogSink sink);

void DebugLog(const std::string& line);

// Writes "Class=<class>, Message=<message>, Location=<location>"; never throws.
void LogException(const std::exception& error, const std::string& location);
// The same line for an error described by DescribeCaughtError; never throws.
void LogCaughtError(const TCaughtError& error, std::string_view location);

// Every boundary where our code is called back (a response callback, an alert
// listener, the status observer, a menu, timer or selection handler) runs the
// call through here: whatever it throws is written to the debug log with the
// location and goes no further. Returns whether the call finished.
template <class Call> bool GuardedCall(std::string_view location, Call&& call) noexcept
{
    return CallCatchingAll(
        std::forward<Call>(call), [location](const TCaughtError& error) { LogCaughtError(error, location); });
}
