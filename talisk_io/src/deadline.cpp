#include "deadline.h"

#include <cerrno>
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

void SleepUntilMonotonic(std::int64_t atMicros) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(atMicros / 1000000);
    ts.tv_nsec = static_cast<long>((atMicros % 1000000) * 1000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void WaitPrecise(std::int64_t micros) {
    constexpr std::int64_t kSpinMicros = 200;
    if (micros <= 0) {
        return;
    }
    const std::int64_t target = MonotonicMicros() + micros;
    if (micros > kSpinMicros) {
        SleepUntilMonotonic(target - kSpinMicros);
    }
    while (MonotonicMicros() < target) {
    }
}

} // namespace talisk::io
