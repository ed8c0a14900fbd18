#pragma once

#include <exception>
#include <functional>
#include <string>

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
// The same line for an error that is no std::exception and so has no class or message to tell.
void LogUnknownException(const std::string& location);
