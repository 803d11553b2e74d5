/*
 * Reads the monotonic clock in microseconds and derives milliseconds from the same reading, so
 * both share one origin.
 */
#include "deadline.h"

#include <ctime>

namespace talisk::io {

std::int64_t MonotonicMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t MonotonicMs() {
    return MonotonicMicros() / kMicrosPerMs;
}

} // namespace talisk::io
