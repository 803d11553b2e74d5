#pragma once

// How a simulated value moves over time: constant, sawtooth ramp, sine, bounded random
// walk or an endless counter. Time is seconds since the simulator started, supplied by
// the caller so tests can drive it.

#include <cstdint>
#include <random>

namespace talisk::sim {

enum class ShapeKind { Constant, Ramp, Sine, Walk, Count };

struct ShapeSpec {
    ShapeKind kind = ShapeKind::Constant;
    double value = 0.0;          // Constant
    double from = 0.0, to = 0.0; // Ramp: rises from `from` to `to` each period, then restarts
    double mid = 0.0, amp = 0.0; // Sine: mid + amp * sin(...)
    double start = 0.0;          // Walk, Count: value at time 0
    double step = 0.0;           // Walk: largest change per interval
    double min = 0.0, max = 0.0; // Walk: bounds (the walk reflects at them)
    double interval = 1.0;       // Walk: seconds between steps
    double rate = 0.0;           // Count: change per second
    double period = 1.0;         // Ramp, Sine: seconds
    double phase = 0.0;          // Ramp, Sine: fraction of a period added to the time
    std::uint32_t seed = 1;      // Walk: the same seed gives the same walk

    // Smallest and largest value the shape can take (infinite for a counter).
    double lowest() const;
    double highest() const;
};

class ValueShape {
public:
    explicit ValueShape(const ShapeSpec& setup);

    // The value at `seconds`; a random walk advances its state, so calls should come
    // with non-decreasing times (an earlier time gives the walk's current value).
    double valueAt(double seconds);

    const ShapeSpec& setup() const { return spec_; }

private:
    ShapeSpec spec_;
    std::mt19937 random_;
    std::int64_t walkSteps_ = 0;
    double walkValue_ = 0.0;
};

} // namespace talisk::sim
