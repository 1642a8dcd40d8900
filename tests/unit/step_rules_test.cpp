// A step input from anywhere but the keyboard (a demo, another machine) is held to the
// rules the console's commands check: it can do nothing the keyboard and mouse cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "scripted_match.h"
#include "test_support.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// The local player on an island with one bot, in the state the case sets up.
class StepRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        SeedRandom(ScriptedMatchSeed);
        GenerateHeightsAndSpawns();
        PlayerCount = 2;
        Players[1].isBot = true;
        for (int p = 0; p < PlayerCount; ++p)
            Respawn(p);
        FrameTime = 0;
        UpdateVertical(LocalPlayer);
    }
    static PlayerSlot& Local() { return Players[LocalPlayer]; }
};

void InMidAir(PlayerSlot& p)
{
    p.z += 5;
    p.velZ = 3;
    p.onGround = false;
}
void Dead(PlayerSlot& p) { p.dead = true; }
void DeadWalking(PlayerSlot& p)
{
    p.dead = true;
    p.moveForward = true;
}

struct RefusedCase {
    const char* what;
    std::function<void(PlayerSlot&)> setUp;
    StepInput_t input;
    // What the rules leave of the local player after the step, against the same step with
    // the refused part of the input taken out.
    StepInput_t asIfGiven;
};

StepInput_t WithActions(std::vector<LocalAction> actions)
{
    StepInput_t input;
    input.actions = std::move(actions);
    return input;
}

StepInput_t Buttons(uint8_t held, uint8_t tapped = 0)
{
    StepInput_t input;
    input.held = held;
    input.tapped = tapped;
    return input;
}

StepInput_t Turn(float yaw, float pitch)
{
    StepInput_t input;
    input.yawTurn = yaw;
    input.pitchTurn = pitch;
    return input;
}

const RefusedCase RefusedCases[] = {
    {"a jump in mid-air", InMidAir, WithActions({LocalAction::Jump}), {}},
    {"a jump while dead", Dead, WithActions({LocalAction::Jump}), {}},
    {"a respawn while alive", [](PlayerSlot&) {}, WithActions({LocalAction::Respawn}), {}},
    {"a second respawn", Dead, WithActions({LocalAction::Respawn, LocalAction::Respawn}),
     WithActions({LocalAction::Respawn})},
    {"a movement press while dead", Dead, Buttons(ButtonMoveForward | ButtonMoveLeft), {}},
    {"a tapped movement key while dead", Dead, Buttons(0, ButtonMoveBack), {}},
    {"a movement release while dead", DeadWalking, Buttons(0), Buttons(ButtonMoveForward)},
    {"a NaN turn", [](PlayerSlot&) {}, Turn(NaN, 2), Turn(0, 2)},
    {"an infinite turn", [](PlayerSlot&) {}, Turn(1, -Infinity), Turn(1, 0)},
    {"turns of NaN and infinity", [](PlayerSlot&) {}, Turn(Infinity, NaN), {}},
};

TEST_F(StepRulesTest, WhatTheKeyboardCannotGiveIsRefused)
{
    for (const RefusedCase& c : RefusedCases) {
        SetUp();
        c.setUp(Local());
        ReplayStep(c.asIfGiven);
        const PlayerSlot expected = Local();
        const int32_t expectedRockets = RocketCount;

        SetUp();
        c.setUp(Local());
        ReplayStep(c.input);
        const PlayerSlot& after = Local();
        EXPECT_EQ(after.x, expected.x) << c.what;
        EXPECT_EQ(after.y, expected.y) << c.what;
        EXPECT_EQ(after.z, expected.z) << c.what;
        EXPECT_EQ(after.velZ, expected.velZ) << c.what;
        EXPECT_EQ(after.yaw, expected.yaw) << c.what;
        EXPECT_EQ(after.pitch, expected.pitch) << c.what;
        EXPECT_EQ(after.dead, expected.dead) << c.what;
        EXPECT_EQ(after.moveForward, expected.moveForward) << c.what;
        EXPECT_EQ(after.moveLeft, expected.moveLeft) << c.what;
        EXPECT_EQ(after.moveBack, expected.moveBack) << c.what;
        EXPECT_TRUE(std::isfinite(after.yaw) && std::isfinite(after.pitch)) << c.what;
        EXPECT_EQ(RocketCount, expectedRockets) << c.what;
    }
}

// The same kinds of input, where the keyboard can give them, act as the console's would.
TEST_F(StepRulesTest, WhatTheKeyboardCanGiveActs)
{
    const float ground = Local().z;
    ReplayStep(WithActions({LocalAction::Jump}));
    EXPECT_GT(Local().z, ground) << "a jump from the ground";

    SetUp();
    Local().dead = true;
    ReplayStep(WithActions({LocalAction::Respawn}));
    EXPECT_FALSE(Local().dead) << "a respawn while dead";

    SetUp();
    StepInput_t pressThenKill = WithActions({LocalAction::Kill});
    pressThenKill.held = ButtonMoveForward;
    Local().dead = true;  // the kill acted already, as a command acts at once
    RunStep(pressThenKill);
    EXPECT_TRUE(Local().moveForward) << "a key pressed before the record's own kill";
}

}  // namespace
