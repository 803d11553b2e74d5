/*
 * Checks the values that ValueShape gives at chosen times, in seconds, for constant, ramp, sine,
 * count and walk shapes. Each test fills a ShapeSpec, builds one or more shapes from it and
 * compares valueAt with results worked out by hand or with another shape. The order of calls
 * matters for walks, because a walk keeps the steps it has already taken.
 */
#include "value_shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talisk::sim {
namespace {

TEST(ValueShape, ConstantNeverMoves) {
    ShapeSpec setup;
    setup.value = 42.5;
    ValueShape shape(setup);
    EXPECT_DOUBLE_EQ(shape.valueAt(0.0), 42.5);
    EXPECT_DOUBLE_EQ(shape.valueAt(1e6), 42.5);
}

TEST(ValueShape, RampRisesOverItsPeriodAndStartsAgain) {
    ShapeSpec setup;
    setup.kind = ShapeKind::Ramp;
    setup.from = 10.0;
    setup.to = 20.0;
    setup.period = 4.0;
    ValueShape shape(setup);
    EXPECT_DOUBLE_EQ(shape.valueAt(0.0), 10.0);
    EXPECT_DOUBLE_EQ(shape.valueAt(1.0), 12.5);
    EXPECT_DOUBLE_EQ(shape.valueAt(3.0), 17.5);
    // The end of a period is already the start of the next, so exactly 4 s gives 10 and not 20. At
    // 9 s the ramp is 1 s into its third period: 10 + 10 * 1 / 4 = 12.5.
    EXPECT_DOUBLE_EQ(shape.valueAt(4.0), 10.0);
    EXPECT_DOUBLE_EQ(shape.valueAt(9.0), 12.5);

    setup.phase = 0.5; // neighbouring indices of one parameter are shifted this way
    // The phase is a fraction of the period: half of it gives 10 + 10 * 0.5 = 15 at time zero.
    EXPECT_DOUBLE_EQ(ValueShape(setup).valueAt(0.0), 15.0);
}

TEST(ValueShape, RampMayFall) {
    ShapeSpec setup;
    setup.kind = ShapeKind::Ramp;
    setup.from = 100.0;
    setup.to = 0.0;
    setup.period = 10.0;
    EXPECT_DOUBLE_EQ(ValueShape(setup).valueAt(2.5), 75.0);
    // The bounds are ordered by size, not by direction, so a falling ramp has its end value as the
    // lowest.
    EXPECT_DOUBLE_EQ(setup.lowest(), 0.0);
    EXPECT_DOUBLE_EQ(setup.highest(), 100.0);
}

TEST(ValueShape, SineSwingsAroundItsMiddle) {
    ShapeSpec setup;
    setup.kind = ShapeKind::Sine;
    setup.mid = 20.0;
    setup.amp = 5.0;
    setup.period = 60.0;
    ValueShape shape(setup);
    EXPECT_NEAR(shape.valueAt(0.0), 20.0, 1e-9);
    // A quarter of the 60 s period is the peak, 20 + 5; 75 s is the same point one period later.
    EXPECT_NEAR(shape.valueAt(15.0), 25.0, 1e-9);
    EXPECT_NEAR(shape.valueAt(30.0), 20.0, 1e-9);
    EXPECT_NEAR(shape.valueAt(45.0), 15.0, 1e-9);
    EXPECT_NEAR(shape.valueAt(75.0), 25.0, 1e-9);
}

TEST(ValueShape, CountGrowsWithoutBound) {
    ShapeSpec setup;
    setup.kind = ShapeKind::Count;
    setup.start = 100.0;
    setup.rate = 0.5;
    ValueShape shape(setup);
    EXPECT_DOUBLE_EQ(shape.valueAt(0.0), 100.0);
    // 100 + 0.5 * 3600 = 1900.
    EXPECT_DOUBLE_EQ(shape.valueAt(3600.0), 1900.0);
    EXPECT_TRUE(std::isinf(setup.highest()));
}

ShapeSpec Walk(std::uint32_t seed) {
    ShapeSpec setup;
    setup.kind = ShapeKind::Walk;
    setup.start = 5.0;
    setup.step = 2.0;
    setup.min = 0.0;
    setup.max = 10.0;
    setup.interval = 1.0;
    setup.seed = seed;
    return setup;
}

TEST(ValueShape, WalkStepsOncePerIntervalWithinItsBounds) {
    ValueShape shape(Walk(3));
    EXPECT_DOUBLE_EQ(shape.valueAt(0.0), 5.0);
    EXPECT_DOUBLE_EQ(shape.valueAt(0.9), 5.0); // no step before the first interval ends
    double previous = shape.valueAt(0.0);
    bool moved = false;
    for (int second = 1; second <= 2000; ++second) {
        const double value = shape.valueAt(second);
        ASSERT_GE(value, 0.0);
        ASSERT_LE(value, 10.0);
        // One question per interval means at most one step between two values; the tiny extra
        // allows for rounding.
        ASSERT_LE(std::abs(value - previous), 2.0 + 1e-9) << "at second " << second;
        moved = moved || value != previous;
        previous = value;
    }
    // Without this check a walk that stands still would pass every bound above.
    EXPECT_TRUE(moved);
}

TEST(ValueShape, WalkIsReproducibleFromItsSeedAndTime) {
    ValueShape stepwise(Walk(11));
    for (int second = 0; second <= 500; ++second)
        stepwise.valueAt(second);
    ValueShape jump(Walk(11));
    // A late first question catches up on every step it missed.
    EXPECT_DOUBLE_EQ(jump.valueAt(500.5), stepwise.valueAt(500.0));
    // An earlier time does not take the walk back.
    EXPECT_DOUBLE_EQ(jump.valueAt(10.0), stepwise.valueAt(500.0));

    ValueShape other(Walk(12));
    EXPECT_NE(other.valueAt(500.0), stepwise.valueAt(500.0));
}

} // namespace
} // namespace talisk::sim
