// The kit's frame timer: seconds since the previous reading, times the scale.
#include <gtest/gtest.h>

#include "application.h"
#include "ndx.h"

namespace {

TEST(Timer, ElapsedCountsFromTheLastResetOrReading)
{
    NDX_Timer timer;
    timer.Reset();
    plat::AppSleep(0.2);
    EXPECT_GE(timer.Elapsed(1.0), 0.2);
    plat::AppSleep(0.02);
    const double milliseconds = timer.Elapsed(1000.0);
    EXPECT_GE(milliseconds, 20.0);
    EXPECT_LT(milliseconds, 200.0) << "the first reading became the reference";
}

}  // namespace
