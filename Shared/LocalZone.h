#pragma once

#include <cstdint>

// The local zone's offset from UTC, in seconds, at the given time (milliseconds
// since the epoch). Asking the system reads the zone's file on every call, so
// each thread asks at most once a second and keeps the answer; a change of
// offset (summer time) shows within that second.
int LocalZoneOffsetSeconds(std::int64_t utcMs);
