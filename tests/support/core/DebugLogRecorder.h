#pragma once

#include "DebugLog.h"

#include <string>
#include <vector>

// Captures every debug-log line while it lives; restores the previous sink after.
class DebugLogRecorder {
public:
    DebugLogRecorder();
    ~DebugLogRecorder();
    DebugLogRecorder(const DebugLogRecorder&) = delete;
    DebugLogRecorder& operator=(const DebugLogRecorder&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
    TDebugLogSink m_previous;
};
