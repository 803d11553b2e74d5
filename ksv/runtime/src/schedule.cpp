/*
 * Decides from seconds of the day whether a poll or log entry is due, across midnight too.
 */
#include "runtime/schedule.h"

#include "runtime/clock.h"

#include <cmath>

namespace ksv::runtime {

int SecondsOfDay(const QTime& time) {
    const int ms = time.msecsSinceStartOfDay();
    return static_cast<int>(std::lround(ms / 1000.0));
}

// Valid for gaps under one day: 86390 to 10 gives 20 seconds.
int ElapsedSince(int now, int then) {
    return now >= then ? now - then : now + kSecondsPerDay - then;
}

bool IsPollDue(int now, int lastPollTime, int interval) {
    return ElapsedSince(now, lastPollTime) >= interval;
}

bool IsLoggingDue(int now, int lastProtocolTime, int interval) {
    return interval > 0 && ElapsedSince(now, lastProtocolTime) >= interval;
}

} // namespace ksv::runtime
