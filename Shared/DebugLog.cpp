#include "DebugLog.h"

#include "Errors.h"

#include <cstdio>
#include <utility>

namespace {
const char* const UnknownErrorClass = "unknown";
const char* const UnknownErrorMessage = "unknown error";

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
        DebugLog("Class=" + ErrorClassName(error) + ", Message=" + error.what() + ", Location=" + location);
    } catch (...) {
        // Logging must never become a second failure at the boundary that caught the first.
    }
}

void LogUnknownException(const std::string& location)
{
    try {
        DebugLog("Class=" + std::string(UnknownErrorClass) + ", Message=" + UnknownErrorMessage
            + ", Location=" + location);
    } catch (...) {
        // As above: the boundary that caught the error must not fail a second time.
    }
}
