/*
 * Takes over the debug-log sink, so nested recorders must end in reverse order of creation.
 */
#include "DebugLogRecorder.h"

DebugLogRecorder::DebugLogRecorder()
    : m_previous(SetDebugLogSink([this](const std::string& line) { m_lines.push_back(line); }))
{
}

DebugLogRecorder::~DebugLogRecorder()
{
    SetDebugLogSink(m_previous);
}
