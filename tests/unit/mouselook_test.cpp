// Mouse look turns the cursor's offset from the anchor into the local player's turning
// rates; frame pacing holds frames to their rate without bursts after a slow one.
#include <gtest/gtest.h>

#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

TEST(MouseLook, CursorOffsetBecomesTheTurningRates)
{
    struct Case { int x, y; float sensitivity, yawRate, pitchRate; };
    const Case cases[] = {
        {410, 300, 7.0f, 210.0f, 0.0f},    // right turns right
        {400, 310, 7.0f, 0.0f, -210.0f},   // down looks down
        {395, 298, 2.0f, -30.0f, 12.0f},
        {0, 0, 1.0f, -1200.0f, 900.0f},
    };
    for (const Case& c : cases) {
        ResetGameState();
        GameSettings.sensitivity = c.sensitivity;
        MouseLook(c.x, c.y);
        EXPECT_FLOAT_EQ(Players[LocalPlayer].yawRate, c.yawRate) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(Players[LocalPlayer].pitchRate, c.pitchRate) << c.x << ", " << c.y;
    }
}

TEST(MouseLook, StillMouseStopsTheTurnsOfTheTurningCommands)
{
    ResetGameState();
    Players[LocalPlayer].yawRate = -5;   // "+left" in force
    Players[LocalPlayer].pitchRate = 5;  // "+up" in force
    Players[LocalPlayer].dead = true;
    MouseLook(MouseAnchorX, MouseAnchorY);
    EXPECT_EQ(Players[LocalPlayer].yawRate, 0.0f);
    EXPECT_EQ(Players[LocalPlayer].pitchRate, 0.0f);
}

TEST(FramePacing, HoldsFramesToTheRateWithoutBursts)
{
    const double period = 1.0 / MaxFrameRate;
    // Each step: the time the frame is wanted, the wait before it.
    struct Step { double now, wait; };
    const Step steps[] = {
        {100.0, 0},                    // the first frame starts at once
        {100.004, period - 0.004},     // a quick frame waits for its turn
        {100.0 + 2 * period, 0},       // exactly on time
        {100.5, 0},                    // after a slow frame: no catching up ...
        {100.5 + 0.001, period - 0.001},  // ... the next one is a full period later
    };
    double nextStart = 0;
    for (const Step& s : steps)
        EXPECT_NEAR(FrameWait(s.now, nextStart), s.wait, 1e-9) << s.now;
}

}  // namespace
