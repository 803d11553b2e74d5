/*
 * Computes simulated readings as a function of time and gives the bounds of each shape. All shapes
 * but the random walk are calculated directly from the time passed in; the walk carries its
 * position and step count from call to call.
 */
#include "value_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace talisk::sim {

double ShapeSpec::lowest() const {
    switch (kind) {
    case ShapeKind::Constant:
        return value;
    case ShapeKind::Ramp:
        return std::min(from, to);
    case ShapeKind::Sine:
        return mid - std::abs(amp);
    case ShapeKind::Walk:
        return min;
    case ShapeKind::Count:
        // Time counts up from 0, so a counter that does not fall has its start as its lowest
        // value.
        return rate >= 0.0 ? start : -std::numeric_limits<double>::infinity();
    }
    return value;
}

double ShapeSpec::highest() const {
    switch (kind) {
    case ShapeKind::Constant:
        return value;
    case ShapeKind::Ramp:
        return std::max(from, to);
    case ShapeKind::Sine:
        return mid + std::abs(amp);
    case ShapeKind::Walk:
        return max;
    case ShapeKind::Count:
        return rate <= 0.0 ? start : std::numeric_limits<double>::infinity();
    }
    return value;
}

ValueShape::ValueShape(const ShapeSpec& setup)
    : spec_(setup), random_(setup.seed), walkValue_(setup.start) {}

double ValueShape::valueAt(double seconds) {
    switch (spec_.kind) {
    case ShapeKind::Constant:
        return spec_.value;
    case ShapeKind::Ramp: {
        const double cycles = seconds / spec_.period + spec_.phase;
        // Only the fraction of the cycle counts: from 0 to 10 with period 4 and phase 0.25, second
        // 5 is cycle 1.5 and gives 5.
        return spec_.from + (spec_.to - spec_.from) * (cycles - std::floor(cycles));
    }
    case ShapeKind::Sine:
        return spec_.mid + spec_.amp * std::sin(2.0 * std::numbers::pi *
                                                (seconds / spec_.period + spec_.phase));
    case ShapeKind::Walk: {
        const auto due = static_cast<std::int64_t>(std::floor(seconds / spec_.interval));
        std::uniform_real_distribution<double> change(-spec_.step, spec_.step);
        // Catches up one random draw per elapsed interval, so the walk does not depend on how
        // often it is read.
        for (; walkSteps_ < due; ++walkSteps_) {
            double next = walkValue_ + change(random_);
            if (next > spec_.max)
                next = 2.0 * spec_.max - next;
            if (next < spec_.min)
                next = 2.0 * spec_.min - next;
            // Needed when a step exceeds the range: with bounds 0 and 1, 3.5 reflects to -1.5,
            // then to 1.5, and is clamped to 1.
            walkValue_ = std::clamp(next, spec_.min, spec_.max);
        }
        return walkValue_;
    }
    case ShapeKind::Count:
        return spec_.start + spec_.rate * seconds;
    }
    return spec_.value;
}

} // namespace talisk::sim
