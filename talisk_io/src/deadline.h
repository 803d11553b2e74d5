#pragma once

// Time-outs in one unit: milliseconds on the monotonic clock.

#include <cstdint>

namespace talisk::io {

// Milliseconds of the monotonic clock (arbitrary origin).
std::int64_t MonotonicMs();
// Microseconds of the monotonic clock (arbitrary origin).
std::int64_t MonotonicMicros();

// A point in time after which waiting stops.
class Deadline {
public:
    static Deadline At(std::int64_t atMs) { return Deadline(atMs); }
    static Deadline After(std::int64_t nowMs, std::int64_t durationMs) {
        return Deadline(nowMs + (durationMs > 0 ? durationMs : 0));
    }

    std::int64_t AtMs() const { return atMs_; }
    bool Expired(std::int64_t nowMs) const { return nowMs >= atMs_; }
    // Milliseconds left, clamped to 0..INT32_MAX so it can be handed to poll().
    int RemainingMs(std::int64_t nowMs) const;
    // The earlier of two deadlines.
    Deadline Earlier(const Deadline& other) const {
        return Deadline(atMs_ < other.atMs_ ? atMs_ : other.atMs_);
    }

private:
    explicit Deadline(std::int64_t atMs) : atMs_(atMs) {}
    std::int64_t atMs_;
};

} // namespace talisk::io
