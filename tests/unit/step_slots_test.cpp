// A step takes one record for each human slot; which slot is the local player is a value,
// and what the step reads about a player, its walking speeds too, is that player's.
#include <gtest/gtest.h>

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "scripted_match.h"
#include "test_support.h"

namespace {

constexpr int Other = 0;  // another human
constexpr int Local = 2;

// Two humans and a bot standing on the island, all facing along y.
class StepSlotsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        SeedRandom(ScriptedMatchSeed);
        GenerateHeightsAndSpawns();
        PlayerCount = 3;
        LocalPlayer = Local;
        Players[1].isBot = true;
        for (int p = 0; p < PlayerCount; ++p)
            Respawn(p);
        FrameTime = 0;
        for (int p = 0; p < PlayerCount; ++p)
            UpdateVertical(p);
    }
};

StepInput_t Walking()
{
    StepInput_t input;
    input.held = ButtonMoveForward;
    return input;
}

TEST_F(StepSlotsTest, EachHumanFollowsItsOwnRecord)
{
    SlotInputs_t inputs;
    inputs[Other] = Walking();
    inputs[Other].yawTurn = 0.5f;
    const float localY = Players[Local].y, otherY = Players[Other].y;
    RunStep(inputs);
    EXPECT_TRUE(Players[Other].moveForward);
    EXPECT_NE(Players[Other].y, otherY);
    EXPECT_EQ(Players[Other].yaw, 0.5f);
    EXPECT_FALSE(Players[Local].moveForward);
    EXPECT_EQ(Players[Local].y, localY);

    RunStep(Walking());
    EXPECT_TRUE(Players[Local].moveForward) << "the local record goes to the local slot";
    EXPECT_FALSE(Players[Other].moveForward) << "a human without a record holds still";
}

// The other human's actions act in the step, under the same rules as the local player's.
TEST_F(StepSlotsTest, AnotherHumansActionsActUnderTheRules)
{
    SlotInputs_t inputs;
    inputs[Other].actions = {LocalAction::Jump};
    RunStep(inputs);
    EXPECT_GT(Players[Other].velZ, 0) << "a jump from the ground";
    const float rising = Players[Other].velZ;
    RunStep(inputs);
    EXPECT_LT(Players[Other].velZ, rising) << "no second jump in mid-air";

    inputs[Other].actions = {LocalAction::Respawn};
    const float x = Players[Other].x, y = Players[Other].y;
    RunStep(inputs);
    EXPECT_EQ(Players[Other].x, x) << "no respawn while alive";
    EXPECT_EQ(Players[Other].y, y);
}

// Twice the speed, twice the velocity a step from standing; the local player keeps its own.
TEST_F(StepSlotsTest, WalkingSpeedsAreThePlayersOwn)
{
    SlotInputs_t inputs;
    inputs[Other] = Walking();
    inputs[Local] = Walking();
    RunStep(inputs);
    const float otherAtDefault = Players[Other].velY, localAtDefault = Players[Local].velY;
    ASSERT_NE(otherAtDefault, 0);

    SetUp();
    Players[Other].forwardSpeed = 2 * DefaultForwardSpeed;
    RunStep(inputs);
    EXPECT_FLOAT_EQ(Players[Other].velY, 2 * otherAtDefault);
    EXPECT_EQ(Players[Local].velY, localAtDefault);
}

TEST_F(StepSlotsTest, TheLocalPlayersSpeedsComeFromItsSettings)
{
    ExecuteCommandLine("cl_forwardspeed 650;cl_sidespeed 20", false);
    EXPECT_EQ(Players[Local].forwardSpeed, 650);
    EXPECT_EQ(Players[Local].sideSpeed, 20);
    EXPECT_EQ(Players[Other].forwardSpeed, DefaultForwardSpeed);
    EXPECT_EQ(Players[Other].sideSpeed, DefaultSideSpeed);
    EXPECT_EQ(Players[1].forwardSpeed, DefaultForwardSpeed);
}

}  // namespace
