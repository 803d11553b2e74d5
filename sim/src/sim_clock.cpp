/*
 * Measures elapsed seconds on the steady clock, which a change of the system time does not move,
 * and takes the date from the system clock, split into local-time fields.
 */
#include "sim_clock.h"

#include <algorithm>
#include <ctime>

namespace talisk::sim {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

double SystemClock::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

io::ClockTime SystemClock::wallTime() const {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    io::ClockTime time;
    // The clock's year field holds 0..99 above 2000.
    time.year = std::clamp(local.tm_year + 1900, 2000, 2099);
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = std::min(local.tm_sec, 59); // a leap second reads as 59
    // The part above the whole second, in hundredths: 987 ms / 10 gives 98. The clamp keeps it to
    // two digits.
    time.hundredths = std::clamp(
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10),
        0, 99);
    return time;
}

} // namespace talisk::sim
