#include "deadline.h"

#include <climits>
#include <ctime>

namespace talisk::io {

std::int64_t MonotonicMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t MonotonicMs() {
    return MonotonicMicros() / 1000;
}

int Deadline::RemainingMs(std::int64_t nowMs) const {
    const std::int64_t left = atMs_ - nowMs;
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

} // namespace talisk::io
