/*
 * Keeps one offset per thread and asks Qt again when the time has moved on a second or gone
 * backwards.
 */
#include "LocalZone.h"

#include <QDateTime>

int LocalZoneOffsetSeconds(std::int64_t utcMs)
{
    thread_local int offset = 0;
    thread_local std::int64_t readAtMs = 0;
    thread_local bool known = false;
    if (!known || utcMs < readAtMs || utcMs - readAtMs >= 1000) {
        known = true;
        offset = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
        readAtMs = utcMs;
    }
    return offset;
}
