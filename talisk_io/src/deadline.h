#pragma once

// Time-outs in one unit: microseconds on the monotonic clock. The exchange's time-outs
// are given in milliseconds; the reader works at the precision of one character time,
// which at 115200 baud is under 0.1 ms.

#include <cstdint>

namespace talisk::io {

inline constexpr std::int64_t kMicrosPerMs = 1000;

// Microseconds of the monotonic clock (arbitrary origin).
std::int64_t MonotonicMicros();
// Milliseconds of the same clock.
std::int64_t MonotonicMs();
// Sleeps until the time on the same clock (signals do not cut it short).
void SleepUntilMonotonic(std::int64_t atMicros);
// Waits the time exactly: sleeps most of it and spins the last fraction of a millisecond,
// for delays finer than a sleep's wake-up.
void WaitPrecise(std::int64_t micros);

// A point in time after which waiting stops.
class Deadline {
public:
    static Deadline At(std::int64_t atMicros) { return Deadline(atMicros); }
    static Deadline After(std::int64_t nowMicros, std::int64_t durationMicros) {
        return Deadline(nowMicros + (durationMicros > 0 ? durationMicros : 0));
    }
    static Deadline AfterMs(std::int64_t nowMicros, std::int64_t durationMs) {
        return After(nowMicros, durationMs * kMicrosPerMs);
    }

    std::int64_t AtMicros() const { return atMicros_; }
    bool Expired(std::int64_t nowMicros) const { return nowMicros >= atMicros_; }
    // Microseconds left, 0 once expired.
    std::int64_t RemainingMicros(std::int64_t nowMicros) const {
        return atMicros_ > nowMicros ? atMicros_ - nowMicros : 0;
    }
    Deadline Earlier(const Deadline& other) const {
        return Deadline(atMicros_ < other.atMicros_ ? atMicros_ : other.atMicros_);
    }

private:
    explicit Deadline(std::int64_t atMicros) : atMicros_(atMicros) {}
    std::int64_t atMicros_;
};

} // namespace talisk::io
