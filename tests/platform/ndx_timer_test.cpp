// The kit's frame timer: seconds since the previous reading, times the scale.
// Each reading is held between readings of the counter the timer uses, taken around
// what it measures, so a stalled process widens the bounds and never fails the test.
#include <gtest/gtest.h>

#include "application.h"
#include "ndx.h"

namespace {

TEST(Timer, ElapsedCountsFromTheLastResetOrReading)
{
    constexpr double Slack = 1e-6;
    NDX_Timer timer;
    const double beforeReset = plat::AppClockSeconds();
    timer.Reset();
    const double afterReset = plat::AppClockSeconds();
    plat::AppSleep(0.2);
    const double beforeFirst = plat::AppClockSeconds();
    const double first = timer.Elapsed(1.0);
    const double afterFirst = plat::AppClockSeconds();
    EXPECT_GE(first, beforeFirst - afterReset - Slack);
    EXPECT_LE(first, afterFirst - beforeReset + Slack);

    plat::AppSleep(0.02);
    const double beforeSecond = plat::AppClockSeconds();
    const double milliseconds = timer.Elapsed(1000.0);
    const double afterSecond = plat::AppClockSeconds();
    EXPECT_GE(milliseconds, 1000 * (beforeSecond - afterFirst - Slack));
    EXPECT_LE(milliseconds, 1000 * (afterSecond - beforeFirst + Slack)) << "the first reading became the reference";
}

}  // namespace
