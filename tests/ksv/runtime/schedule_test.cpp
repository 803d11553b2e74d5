/*
 * Checks the time-of-day arithmetic that decides when a poll or a log entry is due. Times are
 * whole seconds since midnight, built by At, so a later moment can be the smaller number, and
 * several cases cross midnight for that reason. Last run and interval are passed in as plain
 * numbers, so no clock object is needed.
 */
#include "runtime/clock.h"
#include "runtime/schedule.h"

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

int At(int h, int m, int s) {
    return h * 3600 + m * 60 + s;
}

TEST(ElapsedSinceTest, CountsForwardAndAcrossMidnight) {
    EXPECT_EQ(ElapsedSince(At(12, 0, 10), At(12, 0, 0)), 10);
    EXPECT_EQ(ElapsedSince(At(12, 0, 0), At(12, 0, 0)), 0);
    EXPECT_EQ(ElapsedSince(At(0, 0, 50), At(23, 59, 50)), 60);
    // 86400 must count as midnight, because SecondsOfDay can yield it, as it does for
    // 23:59:59.700.
    EXPECT_EQ(ElapsedSince(0, kSecondsPerDay), 0);
}

TEST(PollScheduleTest, PeriodicDeviceIsDueAfterItsIntervalEvenOverMidnight) {
    const int polledAt = At(23, 59, 50);
    EXPECT_FALSE(IsPollDue(At(0, 0, 49), polledAt, 60));
    EXPECT_TRUE(IsPollDue(At(0, 0, 50), polledAt, 60));
}

TEST(PollScheduleTest, NeverPolledDeviceWaitsUntilTheTimeOfDayReachesItsInterval) {
    EXPECT_FALSE(IsPollDue(At(0, 0, 5), 0, 30));
    EXPECT_TRUE(IsPollDue(At(0, 0, 30), 0, 30));
    EXPECT_TRUE(IsPollDue(At(14, 0, 0), 0, 30));
}

TEST(LoggingScheduleTest, NeedsPositiveIntervalThatHasElapsed) {
    // 36000 seconds have passed here, so it is the zero interval alone that keeps logging off.
    EXPECT_FALSE(IsLoggingDue(At(10, 0, 0), 0, 0));
    EXPECT_FALSE(IsLoggingDue(At(10, 0, 0), 0, -10));
    EXPECT_TRUE(IsLoggingDue(At(10, 0, 10), At(10, 0, 0), 10));
    EXPECT_FALSE(IsLoggingDue(At(10, 0, 9), At(10, 0, 0), 10));
    EXPECT_TRUE(IsLoggingDue(At(0, 0, 3), At(23, 59, 55), 8));
}

TEST(SecondsOfDayTest, RoundsToTheNearestSecond) {
    EXPECT_EQ(SecondsOfDay(QTime(0, 0, 0)), 0);
    EXPECT_EQ(SecondsOfDay(QTime(12, 30, 15, 499)), At(12, 30, 15));
    EXPECT_EQ(SecondsOfDay(QTime(12, 30, 15, 500)), At(12, 30, 16));
    EXPECT_EQ(SecondsOfDay(QTime(23, 59, 59, 700)), kSecondsPerDay);
}

} // namespace
} // namespace ksv::runtime
