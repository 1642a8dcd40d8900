// Mouse look turns the cursor's offset from the anchor into the next step's turn; frame
// pacing holds frames to their rate without bursts after a slow one.
#include <gtest/gtest.h>

#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "test_support.h"

namespace {

TEST(MouseLook, CursorOffsetTurnsTheNextStepBySensitivityTimesThreeHundredths)
{
    struct Case { int x, y; float sensitivity, yawTurn, pitchTurn; };
    const Case cases[] = {
        {410, 300, 7.0f, 2.1f, 0.0f},    // right turns right
        {400, 310, 7.0f, 0.0f, -2.1f},   // down looks down
        {395, 298, 2.0f, -0.3f, 0.12f},
        {0, 0, 1.0f, -12.0f, 9.0f},
    };
    for (const Case& c : cases) {
        ResetGameState();
        GameSettings.sensitivity = c.sensitivity;
        MouseLook(c.x, c.y);
        const StepInput_t input = TakeStepInput();
        EXPECT_FLOAT_EQ(input.yawTurn, c.yawTurn) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(input.pitchTurn, c.pitchTurn) << c.x << ", " << c.y;
        EXPECT_EQ(TakeStepInput().yawTurn, 0.0f) << "taken once";
    }
}

TEST(MouseLook, MotionAddsUpUntilTheNextStep)
{
    ResetGameState();
    MouseLook(MouseAnchorX + 3, MouseAnchorY - 1);
    MouseLook(MouseAnchorX + 4, MouseAnchorY - 2);
    MouseLook(MouseAnchorX, MouseAnchorY);
    const StepInput_t input = TakeStepInput();
    EXPECT_FLOAT_EQ(input.yawTurn, 7 * 7 * 0.03f);
    EXPECT_FLOAT_EQ(input.pitchTurn, 3 * 7 * 0.03f);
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
