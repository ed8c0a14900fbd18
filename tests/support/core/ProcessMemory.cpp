#include "ProcessMemory.h"

#include <fstream>
#include <string>

namespace {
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
} // namespace

namespace ProcessMemory {
std::optional<std::int64_t> ResidentBytes()
{
    return StatusField("VmRSS");
}

std::optional<std::int64_t> PeakResidentBytes()
{
    return StatusField("VmHWM");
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
