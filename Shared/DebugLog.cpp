#include "DebugLog.h"

#include "Errors.h"

#include <cstdio>
#include <utility>

namespace {

TDebugLogSink& Sink()
{
    static TDebugLogSink sink;
    return sink;
}
} // namespace

TDebugLogSink SetDebugLogSink(TDebugLogSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

void DebugLog(const std::string& line)
{
    if (Sink())
        Sink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void LogException(const std::exception& error, const std::string& location)
{
    try {
        LogCaughtError({ ErrorClassName(error), error.what() }, location);
    } catch (...) {
        // Describing the error may allocate; the boundary must not fail a second time.
    }
}

void LogCaughtError(const TCaughtError& error, std::string_view location)
{
    try {
        DebugLog("Class=" + error.ClassName + ", Message=" + error.Message
            + ", Location=" + std::string(location));
    } catch (...) {
        // Logging must never become a second failure at the boundary that caught the first.
    }
}
