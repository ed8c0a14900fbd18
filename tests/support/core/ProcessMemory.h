#pragma once

#include <cstdint>
#include <optional>

// This process's resident memory as the system counts it (Linux: VmRSS and
// VmHWM of /proc/self/status; Windows: the working set and its peak). Elsewhere
// nothing can be read and every figure is absent.
namespace ProcessMemory {
// The resident set now, in bytes.
std::optional<std::int64_t> ResidentBytes();
// The highest resident set since the last ResetPeak (or since the start), in bytes.
std::optional<std::int64_t> PeakResidentBytes();
// Starts a new peak at the current resident set; false when it cannot.
bool ResetPeak();
// Whether figures mean what they say: under AddressSanitizer the resident set
// also holds the allocator's quarantine of freed blocks and its shadow memory.
bool FiguresAreMeaningful();
} // namespace ProcessMemory
