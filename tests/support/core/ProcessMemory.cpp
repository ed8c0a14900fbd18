#include "ProcessMemory.h"

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <fstream>
#include <string>
#endif

namespace {
#ifdef _WIN32
// Windows counts the working set as resident, and keeps its highest value since
// the process started.
std::optional<std::int64_t> WorkingSet(bool peak)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return std::nullopt;
    return static_cast<std::int64_t>(peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize);
}
#else
std::optional<std::int64_t> StatusField([[maybe_unused]] const std::string& name)
{
#ifdef __linux__
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) != 0)
            continue;
        // "VmRSS:	   13500 kB"
        return std::stoll(line.substr(name.size() + 1)) * 1024;
    }
#endif
    return std::nullopt;
}
#endif
} // namespace

namespace ProcessMemory {
std::optional<std::int64_t> ResidentBytes()
{
#ifdef _WIN32
    return WorkingSet(false);
#else
    return StatusField("VmRSS");
#endif
}

std::optional<std::int64_t> PeakResidentBytes()
{
#ifdef _WIN32
    return WorkingSet(true);
#else
    return StatusField("VmHWM");
#endif
}

bool ResetPeak()
{
#ifdef __linux__
    // Writing 5 sets the peak resident size back to the current one.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
#else
    // Windows cannot start its peak afresh: the peak stays the one since the
    // start, which can only make a growth measured from here look larger.
    return false;
#endif
}

bool FiguresAreMeaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return ResidentBytes().has_value();
#endif
#else
    return ResidentBytes().has_value();
#endif
}
} // namespace ProcessMemory
