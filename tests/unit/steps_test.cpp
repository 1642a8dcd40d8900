// Fixed steps from a fake clock: the same match at every frame rate, the catch-up bound,
// mouse turning by distance, latched presses, and the step input replayed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_dispatch.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "test_support.h"

namespace {

constexpr int KeyUp = 38;
constexpr int KeySpace = 32;
constexpr int LeftMouse = 0;

// Everything a step changes, for a byte comparison.
struct Snapshot {
    PlayerSlot players[MaxPlayers];
    Rocket rockets[MaxRockets];
    int32_t rocketCount;
    KillFeed_t feed;
    int32_t nextRandom;
};

bool Same(const Snapshot& a, const Snapshot& b)
{
    bool same = std::memcmp(a.players, b.players, sizeof a.players) == 0 &&
                std::memcmp(a.rockets, b.rockets, sizeof a.rockets) == 0 && a.rocketCount == b.rocketCount &&
                a.feed.count == b.feed.count && a.nextRandom == b.nextRandom;
    for (int k = 0; same && k < KillFeedLines; ++k)
        same = a.feed.lines[k] == b.feed.lines[k] && a.feed.timeLeft[k] == b.feed.timeLeft[k];
    return same;
}

// Takes a random number, so the match cannot be compared again afterwards.
Snapshot Take()
{
    Snapshot s;
    std::memcpy(s.players, Players, sizeof Players);
    std::memcpy(s.rockets, Rockets, sizeof Rockets);
    s.rocketCount = RocketCount;
    s.feed = KillFeed;
    s.nextRandom = RandomBelow(1 << 30);
    return s;
}

// Nine bots and the local player on a generated map, the default bindings.
void StartMatch(int bots)
{
    ResetGameState();
    InitKeyTable();
    SeedRandom(1414);
    GenerateHeightsAndSpawns();
    PlayerCount = bots + 1;
    for (int p = 0; p < PlayerCount; ++p) {
        PlayerNames[p] = std::string("P").append(std::to_string(p));  // g++ 12 warns falsely on "P" + ...
        Players[p].isBot = p != LocalPlayer;
        Respawn(p);
    }
}

// What the player does before step k: turning, taps and holds of keys and the button,
// a jump, a kill and a respawn by click.
void Script(int k)
{
    MouseLook(MouseAnchorX + (k % 7) - 3, MouseAnchorY + (k % 5) - 2);
    if (k % 50 == 10) {
        PressBinding(LeftMouse);
        ReleaseBinding(LeftMouse);
    }
    if (k == 100)
        PressBinding(KeyUp);
    if (k == 300)
        ReleaseBinding(KeyUp);
    if (k == 400)
        PressBinding(KeySpace);
    if (k == 600)
        ExecuteCommandLine("kill", false);
    if (k == 650)
        PressBinding(LeftMouse);
    if (k == 651)
        ReleaseBinding(LeftMouse);
}

// Frames at the given real times; before each step its scripted input. The number of steps.
int PlayFrames(const std::function<double(int frame)>& timeOf, double until)
{
    StepClock_t clock;
    StartStepClock(clock, 0);
    int steps = 0;
    for (int frame = 1;; ++frame) {
        const double now = std::min(timeOf(frame), until);
        const int due = StepsDue(clock, now);
        for (int i = 0; i < due; ++i) {
            Script(steps++);
            RunStep(TakeStepInput());
        }
        if (now >= until)
            return steps;
    }
}

TEST(Steps, SameMatchBitForBitAtEveryFrameRate)
{
    StartMatch(9);
    EXPECT_EQ(PlayFrames([](int frame) { return frame / 100.0; }, 10.0), 1000);
    const Snapshot reference = Take();
    EXPECT_GT(reference.rocketCount + reference.feed.count, 0) << "the match did something";

    for (double fps : {30.0, 60.0, 144.0, 300.0}) {
        StartMatch(9);
        EXPECT_EQ(PlayFrames([fps](int frame) { return frame / fps; }, 10.0), 1000) << fps << " fps";
        EXPECT_TRUE(Same(Take(), reference)) << fps << " fps";
    }
    // Irregular frames, none longer than the catch-up bound.
    const double lengths[] = {0.003, 0.017, 0.0005, 0.041, 0.009, 0.07, 0.0101};
    double now = 0;
    StartMatch(9);
    const int steps = PlayFrames([&](int frame) { return now += lengths[frame % std::size(lengths)]; }, 10.0);
    EXPECT_EQ(steps, 1000);
    EXPECT_TRUE(Same(Take(), reference)) << "irregular frames";
}

TEST(Steps, ClockCarriesTheRemainderAndBoundsCatchUp)
{
    StepClock_t clock;
    EXPECT_EQ(StepsDue(clock, 5.0), 0) << "no step before the clock starts";
    StartStepClock(clock, 100.0);
    struct Frame { double now; int steps; };
    const Frame frames[] = {
        {100.004, 0}, {100.0105, 1}, {100.0299, 1}, {100.03, 1}, {100.075, 4},
        {100.02, 0},              // a clock going back runs nothing
        {102.075, 10},            // a 2 s stall: ten steps, the rest is dropped ...
        {102.0849, 0},            // ... and counting starts afresh from the stall's end
        {102.0855, 1}, {102.1, 1}, {102.18, 8},
    };
    for (const Frame& f : frames)
        EXPECT_EQ(StepsDue(clock, f.now), f.steps) << f.now;

    // Exactly the bound is owed whole: the count goes on from the clock's start.
    StartStepClock(clock, 0);
    EXPECT_EQ(StepsDue(clock, 0.105), 10);
    EXPECT_EQ(StepsDue(clock, 0.11), 1);
}

TEST(Steps, RunDueStepsGathersTheInputOfEachStep)
{
    StartMatch(0);
    StepClock_t clock;
    StartStepClock(clock, 0);
    MouseLook(MouseAnchorX + 10, MouseAnchorY);
    EXPECT_EQ(RunDueSteps(clock, 0.035, nullptr), 3);
    // The motion turned the first step only.
    EXPECT_FLOAT_EQ(Players[LocalPlayer].yaw, 10 * 7.0f * 0.03f);
    EXPECT_EQ(Players[LocalPlayer].yawRate, 0.0f);
    EXPECT_EQ(FrameTime, StepSeconds);
}

// The same cursor movement over one second, in 30 frames or in 300: at 300 frames a second
// two frames in three run no step, and their motion waits for the next one.
TEST(Steps, MouseTurnsByDistanceWhateverTheFrameRate)
{
    struct Result { float yaw, pitch; };
    const auto turn = [](int frames) {
        StartMatch(0);
        StepClock_t clock;
        StartStepClock(clock, 0);
        for (int frame = 1; frame <= frames; ++frame) {
            MouseLook(MouseAnchorX + 600 / frames, MouseAnchorY + 300 / frames);
            RunDueSteps(clock, frame / static_cast<double>(frames), nullptr);
        }
        RunDueSteps(clock, 1.5, nullptr);
        return Result{Players[LocalPlayer].yaw, Players[LocalPlayer].pitch};
    };
    const Result slow = turn(30), fast = turn(300);
    EXPECT_NEAR(slow.yaw, 600 * 7 * 0.03, 1e-3);
    EXPECT_NEAR(slow.pitch, -300 * 7 * 0.03, 1e-3);
    EXPECT_NEAR(fast.yaw, slow.yaw, 1e-3);
    EXPECT_NEAR(fast.pitch, slow.pitch, 1e-3);
}

TEST(Steps, StillMouseStopsTheTurnsOfTheTurningCommands)
{
    StartMatch(0);
    ExecuteCommandLine("+left;+up", false);
    MouseLook(MouseAnchorX, MouseAnchorY);
    RunStep(TakeStepInput());
    EXPECT_EQ(Players[LocalPlayer].yaw, 0.0f);
    EXPECT_EQ(Players[LocalPlayer].pitch, 0.0f);
}

class Latching : public ::testing::Test {
protected:
    void SetUp() override { StartMatch(0); }
    static PlayerSlot& Local() { return Players[LocalPlayer]; }
    // The state after one step with the given input before it, then a second, empty step.
    static Snapshot TwoStepsAfter(const std::function<void()>& input)
    {
        StartMatch(0);
        RunStep(TakeStepInput());  // on the ground
        input();
        RunStep(TakeStepInput());
        RunStep(TakeStepInput());
        return Take();
    }
};

TEST_F(Latching, ClickWithinOneFrameFiresOneRocket)
{
    PressBinding(LeftMouse);
    ReleaseBinding(LeftMouse);
    EXPECT_FALSE(Local().attack);
    RunStep(TakeStepInput());
    EXPECT_EQ(RocketCount, 1);
    EXPECT_FALSE(Local().attack) << "up again after the step";
    for (int i = 0; i < 60; ++i) {
        RunStep(TakeStepInput());
        ASSERT_LE(RocketCount, 1) << "a second shot after step " << i;
    }
}

TEST_F(Latching, TapMovesForOneStepAndTwoTapsCountOnce)
{
    const Snapshot heldOneStep = TwoStepsAfter([] {
        PressBinding(KeyUp);
        RunStep(TakeStepInput());
        ReleaseBinding(KeyUp);
    });
    const Snapshot tap = TwoStepsAfter([] {
        PressBinding(KeyUp);
        ReleaseBinding(KeyUp);
        RunStep(TakeStepInput());
    });
    const Snapshot twoTaps = TwoStepsAfter([] {
        PressBinding(KeyUp);
        ReleaseBinding(KeyUp);
        PressBinding(KeyUp);
        ReleaseBinding(KeyUp);
        RunStep(TakeStepInput());
    });
    const Snapshot still = TwoStepsAfter([] { RunStep(TakeStepInput()); });
    EXPECT_TRUE(Same(tap, heldOneStep));
    EXPECT_TRUE(Same(twoTaps, heldOneStep));
    EXPECT_FALSE(Same(tap, still)) << "the tap moved the player";
}

TEST_F(Latching, TapOfJumpJumpsAndHeldKeysFollowTheReleaseRules)
{
    RunStep(TakeStepInput());
    const float ground = Local().z;
    PressBinding(KeySpace);
    ReleaseBinding(KeySpace);
    RunStep(TakeStepInput());
    EXPECT_GT(Local().z, ground);

    // Held across steps, up with the release; a key bound twice still stops at the first release.
    ExecuteCommandLine("bind w +forward", false);
    PressBinding(KeyUp);
    PressBinding('W');
    RunStep(TakeStepInput());
    RunStep(TakeStepInput());
    EXPECT_TRUE(Local().moveForward);
    ReleaseBinding('W');
    EXPECT_FALSE(Local().moveForward);
    RunStep(TakeStepInput());
    EXPECT_FALSE(Local().moveForward) << "held since before the step: no latch to bring it back";
}

// A record says tapped only of a button that is not also held: a demo stores the two apart.
TEST_F(Latching, ARecordTapsOnlyWhatItDoesNotHold)
{
    struct Case {
        const char* what;
        std::function<void()> input;
        uint8_t held, tapped;
    };
    const Case cases[] = {
        {"held", [] { PressBinding(KeyUp); }, ButtonMoveForward, 0},
        {"tapped", [] { PressBinding(KeyUp); ReleaseBinding(KeyUp); }, 0, ButtonMoveForward},
        {"pressed twice by two keys, one still down",
         [] { PressBinding(KeyUp); PressBinding('W'); ReleaseBinding('W'); PressBinding('W'); }, ButtonMoveForward, 0},
        {"one held, another tapped",
         [] { PressBinding(KeyUp); PressBinding(LeftMouse); ReleaseBinding(LeftMouse); }, ButtonMoveForward,
         ButtonAttack},
    };
    for (const Case& c : cases) {
        StartMatch(0);
        ExecuteCommandLine("bind w +forward", false);
        c.input();
        const StepInput_t input = TakeStepInput();
        EXPECT_EQ(input.held, c.held) << c.what;
        EXPECT_EQ(input.tapped, c.tapped) << c.what;
        RunStep(input);
        EXPECT_EQ(TakeStepInput().tapped, 0) << c.what << ": the next step taps nothing";
    }
}

TEST_F(Latching, PressesWhileDeadAreRefusedAndLatchNothing)
{
    ExecuteCommandLine("kill", false);
    PressBinding(KeyUp);
    ReleaseBinding(KeyUp);
    const StepInput_t input = TakeStepInput();
    EXPECT_EQ(input.tapped, 0);
    EXPECT_EQ(input.actions, std::vector<LocalAction>{LocalAction::Kill});
}

// Record each step's input in a live run, then play the records back from the same start.
TEST(StepInput, ReplayOfTheRecordGivesTheSameMatch)
{
    std::vector<StepInput_t> record;
    StartMatch(5);
    for (int k = 0; k < 1000; ++k) {
        Script(k);
        if (k == 620)
            ExecuteCommandLine("+attack;kill;jump;+attack;jump;jump", false);
        record.push_back(TakeStepInput());
        RunStep(record.back());
    }
    const Snapshot live = Take();

    StartMatch(5);
    for (const StepInput_t& input : record)
        ReplayStep(input);
    EXPECT_TRUE(Same(Take(), live));
    EXPECT_EQ(record[620].actions,
              (std::vector<LocalAction>{LocalAction::Kill, LocalAction::Respawn, LocalAction::Jump}))
        << "alive (a click respawned the player at step 610): fire, kill, no jump, respawn, jump, no jump";
}

}  // namespace
