// Demos: the state checksum, the file's round trip, a recorded match played back, broken
// files, the recorder's file handling and the size of an hour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoplay.h"
#include "Zandor_demoread.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_rec.h"
#include "demo_match.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Both the island built in SetUp and the seed handed to the encoder and the recorder. The two must
// agree, since playback makes the island again from the recorded seed and compares its checksum
// before the first step.
constexpr uint32_t IslandSeed = 4242;
constexpr int Bots = 5;
// A hundredth of a second, so a hundred steps fill one recorded second.
constexpr float StepTime = 0.01f;

// The five buttons a step can hold. A step encoded with all eight bits set has to come back as
// exactly this mask.
constexpr uint8_t AllButtons = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack | ButtonAttack;

// A player who walks, strafes, fires, jumps, turns in bursts, renames himself, changes his
// speed, dies and comes back.
StepInput_t ScriptedStep(int n)
{
    // The step depends on n alone, so the same stretch of the script can be played again at will;
    // the periods differ so that the inputs overlap in changing ways.
    StepInput_t step;
    if (n % 700 < 300)
        step.held |= ButtonMoveForward;
    if (n % 900 > 600)
        step.held |= ButtonMoveLeft;
    if (n % 250 < 40)
        step.held |= ButtonAttack;
    // A tap may fall inside a held attack or outside one: at n = 5 the button is held as well (5 %
    // 250 < 40), at n = 338 it is not (338 % 250 is 88).
    if (n % 333 == 5)
        step.tapped |= ButtonAttack;
    if (n % 150 == 7)
        step.actions.push_back(LocalAction::Jump);
    // Inside the burst the turn changes at each step, from -0.63 to 0.63 in units of 0.21, and is
    // zero when n % 7 is 3. Both ends, 400 and 700, are left out.
    if (n % 1000 > 400 && n % 1000 < 700)
        step.yawTurn = 0.21f * static_cast<float>(n % 7 - 3);
    if (n % 500 > 450)
        step.pitchTurn = -0.42f;
    if (n == 1000)
        step.commands = "name Zed";
    if (n == 1500)
        step.commands = "cl_forwardspeed 500;cl_sidespeed 400";
    if (n == 2000)
        step.actions.push_back(LocalAction::Kill);
    // Three actions in one step, where the order matters: the player killed at step 2000 comes
    // back, dies and comes back again. The assignment replaces the list, but 2100 % 150 is 0, so
    // no jump is lost.
    if (n == 2100)
        step.actions = {LocalAction::Respawn, LocalAction::Kill, LocalAction::Respawn};
    return step;
}

// A local player and five bots on the island of IslandSeed, with a folder of the test's own for
// files. Tests change the global game state freely, as SetUp builds it anew each time.
class DemoTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        // The seed has to be set right before the island is made: any number drawn in between
        // would give other heights and spawns than playback makes from the same seed.
        SeedRandom(IslandSeed);
        GenerateHeightsAndSpawns();
        PlayerCount = 1 + Bots;
        PlayerNames[LocalPlayer] = "Player 1";
        for (int p = 0; p < PlayerCount; ++p) {
            Players[p].isBot = p != LocalPlayer;
            if (p != LocalPlayer)
                PlayerNames[p] = "Bot" + std::to_string(p);
            Respawn(p);
        }
        // The process id and the test's name keep test programs that run side by side out of each
        // other's files.
        folder_ = fs::temp_directory_path() /
                  ("quorvel-demo-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before its TearDown may have left a folder of the same name, and old
        // files in it would mislead the tests of the recorder.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    // Steps first .. first + count - 1 of the script, encoded from the state as it is now.
    static std::string Encode(int first, int count)
    {
        // Encoding really plays the steps, so the game is count steps further on when this
        // returns. A caller that needs the earlier state has to take it first, or let playback
        // restore it.
        DemoEncoder encoder;
        encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
        for (int n = first; n < first + count; ++n) {
            const StepInput_t step = ScriptedStep(n);
            // Play first, then take the checksum: what is stored is the state after the step, and
            // the replay compares at the same point.
            ReplayStep(step);
            encoder.Step(step, SimulationChecksum());
        }
        encoder.End(SimulationChecksum());
        return encoder.Take();
    }

    fs::path folder_;
};

// ---- The state checksum ----------------------------------------------------------

TEST_F(DemoTest, EveryPieceOfTheSimulationChangesTheChecksum)
{
    // One live rocket and one kill line, so that the rows below which edit Rockets[0] and the kill
    // feed touch entries within their counts. Entries beyond the counts do not enter the checksum.
    FireRocket(60, 60, 20, 10, 45, 1);
    AddKillMessage("Bot1 killed himself!");
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // Bound once and used again after each restore, so ApplyDemoState has to write into the same
    // slots.
    PlayerSlot& bot = Players[1];
    // Each row changes one piece by itself. The row for -0 changes no value that == could see, as
    // -0.0f equals 0.0f, so the checksum must be taken over the bits. The last row merely draws a
    // number, which moves the generator on.
    const Change changes[] = {
        {"hitTimer", [&] { bot.hitTimer += 1; }},
        {"x", [&] { bot.x += 1; }},
        {"y", [&] { bot.y += 1; }},
        {"z", [&] { bot.z += 1; }},
        {"pitch", [&] { bot.pitch += 1; }},
        {"yaw", [&] { bot.yaw += 1; }},
        {"velX", [&] { bot.velX += 1; }},
        {"velX to -0", [&] { bot.velX = -0.0f; }},
        {"velY", [&] { bot.velY += 1; }},
        {"velZ", [&] { bot.velZ += 1; }},
        {"pitchRate", [&] { bot.pitchRate += 1; }},
        {"yawRate", [&] { bot.yawRate += 1; }},
        {"fireCooldown", [&] { bot.fireCooldown += 1; }},
        {"frags", [&] { bot.frags += 1; }},
        {"lastAttacker", [&] { bot.lastAttacker = 2; }},
        {"moveLeft", [&] { bot.moveLeft = !bot.moveLeft; }},
        {"moveRight", [&] { bot.moveRight = !bot.moveRight; }},
        {"moveForward", [&] { bot.moveForward = !bot.moveForward; }},
        {"moveBack", [&] { bot.moveBack = !bot.moveBack; }},
        {"inLava", [&] { bot.inLava = !bot.inLava; }},
        {"onGround", [&] { bot.onGround = !bot.onGround; }},
        {"dead", [&] { bot.dead = !bot.dead; }},
        {"isBot", [&] { bot.isBot = !bot.isBot; }},
        {"attack", [&] { bot.attack = !bot.attack; }},
        {"a name", [] { PlayerNames[1] += "x"; }},
        {"PlayerCount", [] { --PlayerCount; }},
        {"a rocket's owner", [] { Rockets[0].owner = 2; }},
        {"a rocket's direction", [] { Rockets[0].dirZ += 0.5f; }},
        {"a rocket's position", [] { Rockets[0].y += 1; }},
        {"a rocket's blast", [] { Rockets[0].blastAge = 0.2f; }},
        {"a rocket's serial", [] { Rockets[0].serial += 1; }},
        {"the next rocket's serial", [] { NextRocketSerial += 1; }},
        {"RocketCount", [] { --RocketCount; }},
        {"a kill line", [] { KillFeed.lines[KillFeed.count - 1] += "!"; }},
        {"a kill line's time", [] { KillFeed.timeLeft[0] -= StepTime; }},
        {"the kill feed's count", [] { --KillFeed.count; }},
        {"cl_forwardspeed", [] { Players[LocalPlayer].forwardSpeed = 500; }},
        {"cl_sidespeed", [] { Players[LocalPlayer].sideSpeed = 500; }},
        {"the random generator", [] { RandomBelow(10); }},
    };
    const DemoState_t start = TakeDemoState();
    const uint32_t startSum = SimulationChecksum();
    // Restoring before each row keeps the changes apart, and the check after it shows that the
    // piece changed by the row before was put back too. A field that is added to the simulation
    // needs a row here, or nothing notices when the checksum misses it.
    for (const Change& change : changes) {
        ApplyDemoState(start);
        ASSERT_EQ(SimulationChecksum(), startSum) << "restoring before " << change.what;
        change.apply();
        EXPECT_NE(SimulationChecksum(), startSum) << change.what;
    }
}

TEST_F(DemoTest, WhatTheSimulationDoesNotKeepLeavesTheChecksum)
{
    // The slot at PlayerCount is one past the last player, and no rocket has been fired, so the
    // writes to both land beyond the counts. The settings and the frame time belong to the machine
    // that plays, not to the match.
    const uint32_t startSum = SimulationChecksum();
    FrameTime = 0.5f;
    GameSettings.fov = 60;
    GameSettings.sensitivity = 20;
    Players[PlayerCount].x = 5;
    PlayerNames[PlayerCount] = "Nobody";
    Rockets[0].x = 5;
    EXPECT_EQ(SimulationChecksum(), startSum);
}

// ---- Steps in and out ------------------------------------------------------------

TEST_F(DemoTest, StepsComeBackBitForBit)
{
    // The smallest positive float there is; any rounding or passage through text on the way to the
    // file and back would lose it.
    const float tiny = std::numeric_limits<float>::denorm_min();
    using enum LocalAction;
    // Neighbouring rows differ in one respect where it counts: the same input with and without a
    // jump, the same two actions in either order, a zero turn with its sign. Two rows sit right on
    // the limits: a full list of MaxStepActions, and a command of 5 + (MaxDemoCommand - 5)
    // characters.
    std::vector<StepInput_t> steps = {
        {},
        {ButtonMoveForward, 0, 0, 0, {}, {}},
        {ButtonMoveForward | ButtonAttack, 0, 0.63f, -0.21f, {Jump}, {}},
        {ButtonMoveForward | ButtonAttack, 0, 0.63f, -0.21f, {}, {}},
        {0, ButtonAttack, -0.0f, 0, {Kill, Respawn}, {}},
        {0, 0, -0.0f, 0, {Respawn, Kill}, {}},
        {0, 0, tiny, -tiny, {}, {}},
        {AllButtons, AllButtons, 1e30f, -1e-30f, std::vector<LocalAction>(MaxStepActions, Kill), "name Zed"},
        {0, 0, 0, 0, {}, "name " + std::string(MaxDemoCommand - 5, 'x')},
        {0, 0, 0, 0, {}, "cl_forwardspeed 1000;CL_SIDESPEED 1;name x;name y"},
    };
    // A run longer than one tag holds, across the end of a second, and a short last second.
    steps.insert(steps.end(), 300, StepInput_t{ButtonMoveLeft, 0, 0.5f, 0, {}, {}});
    // Ten steps from the table, 300 alike and 29 idle make 339: three full seconds and one of 39.
    steps.insert(steps.end(), 29, StepInput_t{});

    DemoEncoder encoder;
    encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
    // The steps are encoded without being played, so the state stands still and its checksum is
    // the same at each of them.
    for (const StepInput_t& step : steps)
        ASSERT_TRUE(encoder.Step(step, SimulationChecksum()));
    encoder.End(SimulationChecksum());
    DemoFile_t demo;
    const DemoStatus_t status = ParseDemo(encoder.Take(), "steps", demo);
    ASSERT_TRUE(status.Ok()) << status.message;
    EXPECT_EQ(demo.steps, steps.size());
    ASSERT_EQ(demo.seconds.size(), 4u);
    EXPECT_EQ(demo.seconds.back().steps, 39);

    DemoPlayback playback;
    ASSERT_TRUE(playback.Start(std::move(demo)).Ok());
    // One object takes all the steps in turn, so NextStep has to clear what the last one left:
    // step 2 jumps, and step 3 has the same buttons and turns but no action.
    StepInput_t played;
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(playback.NextStep(played)) << i;
        EXPECT_TRUE(SameStep(played, steps[i])) << "step " << i;
    }
    EXPECT_FALSE(playback.NextStep(played));
}

TEST_F(DemoTest, AnEmptyDemoIsADemo)
{
    // Begin and End with nothing between them: the header is followed at once by the end marker,
    // and the replay has no step to hand out.
    DemoEncoder encoder;
    encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
    encoder.End(SimulationChecksum());
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(encoder.Take(), "empty", demo).Ok());
    EXPECT_EQ(demo.steps, 0u);
    EXPECT_TRUE(ReplayDemo(demo, [](const StepInput_t&) { FAIL() << "a step in an empty demo"; }).Ok());
}

// Only what a step of the game can hold is written: its buttons, a bounded number of actions
// and of command characters, and only the commands that change what the simulation reads.
TEST_F(DemoTest, UnknownButtonsAreLeftOutAndWhatNoStepHoldsRefused)
{
    DemoEncoder encoder;
    encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
    // Unknown bits do not refuse the step; they are dropped, and the known ones are kept.
    EXPECT_TRUE(encoder.Step({0xFF, 0xFF, 0, 0, {}, {}}, SimulationChecksum()));
    // One character over the limit: five for the word and its space, and MaxDemoCommand - 4 more.
    EXPECT_FALSE(encoder.Step({0, 0, 0, 0, {}, "name " + std::string(MaxDemoCommand - 4, 'x')}, SimulationChecksum()));
    EXPECT_FALSE(encoder.Step({0, 0, 0, 0, std::vector<LocalAction>(MaxStepActions + 1, LocalAction::Kill), {}}, SimulationChecksum()));
    // One command off the list refuses the whole text, as in the second row, where the rename
    // alone would be accepted.
    for (const char* command : {"exit", "name Zed;bind w kill", "exec evil.cfg", "record again"})
        EXPECT_FALSE(encoder.Step({0, 0, 0, 0, {}, command}, SimulationChecksum())) << command;
    encoder.End(SimulationChecksum());
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(encoder.Take(), "buttons", demo).Ok());
    DemoPlayback playback;
    ASSERT_TRUE(playback.Start(std::move(demo)).Ok());
    StepInput_t step;
    // The refused steps have left nothing behind: a single step comes back, and then the demo
    // ends.
    ASSERT_TRUE(playback.NextStep(step));
    EXPECT_EQ(step.held, AllButtons);
    EXPECT_EQ(step.tapped, AllButtons);
    EXPECT_FALSE(playback.NextStep(step));
}

// ---- A match recorded and played back --------------------------------------------

// Thirty seconds recorded from the middle of a match, replayed after the game has gone on
// and the island has changed.
TEST_F(DemoTest, ARecordedMatchReplaysExactly)
{
    // The recording covers script steps 250 to 3249, and with them the rename at 1000, the new
    // speeds at 1500, the kill at 2000 and the return at 2100.
    constexpr int Warmup = 250, Steps = 3000;
    for (int n = 0; n < Warmup; ++n)
        ReplayStep(ScriptedStep(n));
    const std::string path = PathOf("match.dem");
    // Started after the warm-up, so the state it begins from is that of a match under way and not
    // the one SetUp makes.
    DemoRecorder recorder;
    ASSERT_TRUE(recorder.Start(path, IslandSeed).Ok());
    int deaths = 0;
    for (int n = Warmup; n < Warmup + Steps; ++n) {
        const StepInput_t step = ScriptedStep(n);
        ReplayStep(step);
        // A line with 8 seconds less one step left was added in this very step, so each line is
        // counted once, though it stays in the feed for many steps.
        for (int k = 0; k < KillFeed.count; ++k)
            deaths += KillFeed.timeLeft[k] == 8.0f - StepTime;
        ASSERT_TRUE(recorder.Record(step));
    }
    const DemoStatus_t stopped = recorder.Stop();
    ASSERT_TRUE(stopped.Ok()) << stopped.message;
    // Taken before the game goes on, since the steps and the new island below overwrite all of it.
    const Scores_t board = CurrentScores();
    const uint32_t finalSum = SimulationChecksum();
    EXPECT_GT(deaths, 0) << "a match to replay has deaths in it";
    EXPECT_EQ(PlayerNames[LocalPlayer], "Zed");

    for (int n = 0; n < 500; ++n)
        ReplayStep(ScriptedStep(n));
    SeedRandom(1);
    GenerateHeightsAndSpawns();
    // If the state were still the final one, the comparison at the end would prove nothing about
    // the replay.
    ASSERT_NE(SimulationChecksum(), finalSum);

    DemoFile_t demo;
    const DemoStatus_t read = ReadDemoFile(path, demo);
    ASSERT_TRUE(read.Ok()) << read.message;
    EXPECT_EQ(demo.steps, static_cast<uint32_t>(Steps));
    // 3000 steps divide evenly into 30 seconds, so there is no short one at the end.
    EXPECT_EQ(demo.seconds.size(), static_cast<size_t>(Steps / DemoStepsPerSecond));
    int played = 0;
    // ReplayDemo hands out the steps and compares the checksums, but moving the game on is left to
    // this callback.
    const DemoStatus_t replay = ReplayDemo(demo, [&](const StepInput_t& step) {
        ReplayStep(step);
        ++played;
    });
    EXPECT_TRUE(replay.Ok()) << replay.message;
    EXPECT_EQ(played, Steps);
    EXPECT_EQ(SimulationChecksum(), finalSum);
    EXPECT_TRUE(CurrentScores() == board);
}

TEST_F(DemoTest, AReplayThatDriftsStopsAtItsSecond)
{
    // Encode has taken the game 2000 steps on; the replay goes back to the recorded start by
    // itself.
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(Encode(0, 2000), "drift", demo).Ok());
    int n = 0;
    const DemoStatus_t status = ReplayDemo(demo, [&](const StepInput_t& step) {
        ReplayStep(step);
        // A thousandth of a unit is enough. Step 1234 lies in second 13, steps 1201 to 1300, and
        // states are compared at the end of a second, so 66 more steps are played before the
        // replay stops at 1300.
        if (++n == 1234)
            Players[2].x += 0.001f;
    });
    EXPECT_EQ(status.fault, DemoFault::Mismatch);
    EXPECT_EQ(status.message, "Demo drift: the game no longer matches the recording at second 13");
    EXPECT_EQ(n, 1300) << "the replay ends with the second that differs";
}

// An island that the seed no longer makes stops the demo before its first step, and the
// game's own island and state stay.
TEST_F(DemoTest, AnotherIslandIsAMismatchAtSecondZero)
{
    const float height = HeightField[64 * MapSize + 64];
    // With one point raised, the recorded island checksum is no longer that of the island
    // IslandSeed makes, just as if the generator had changed since the recording.
    HeightField[64 * MapSize + 64] = height + 1;
    const std::string bytes = Encode(0, 150);
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(bytes, "island", demo).Ok());
    SeedRandom(99);
    GenerateHeightsAndSpawns();
    // Taken on a third island, made from seed 99. Start has to make the demo's island to compare
    // it, so it must afterwards put back the heights and also the state, which includes the random
    // generator.
    const uint32_t world = WorldChecksum(), state = SimulationChecksum();
    DemoPlayback playback;
    const DemoStatus_t status = playback.Start(demo);
    EXPECT_EQ(status.fault, DemoFault::Mismatch);
    EXPECT_EQ(status.message, "Demo island: the game no longer matches the recording at second 0");
    EXPECT_EQ(WorldChecksum(), world);
    EXPECT_EQ(SimulationChecksum(), state);
}

// ---- Broken demos ----------------------------------------------------------------

// Where the parts of an encoded demo lie.
struct Layout {
    // The header's CRC included; the first second's length begins here.
    size_t headerEnd;
    std::vector<DemoSecond_t> seconds;
    size_t size;
    // Skips the step records and their four-byte CRC: with records at 500 and a length of 20, the
    // state checksum is at 524 to 527 and the next second starts at 528. Seconds count from 0 here
    // but from 1 in the messages.
    size_t ChecksumOf(size_t second) const { return seconds[second].offset + seconds[second].length + 4; }
};

class BrokenDemoTest : public DemoTest {
protected:
    void SetUp() override
    {
        // The base goes first, as Encode needs its island and players.
        DemoTest::SetUp();
        // 250 steps give two full seconds and one of 50. Tests break copies of these bytes and
        // leave the original whole.
        good_ = Encode(0, 250);
        DemoFile_t demo;
        ASSERT_TRUE(ParseDemo(good_, "t", demo).Ok());
        ASSERT_EQ(demo.seconds.size(), 3u);
        // A second's offset points at its step records, four bytes past its start, as the length
        // and its complement come before them.
        layout_ = {demo.seconds[0].offset - 4, demo.seconds, good_.size()};
    }
    std::string good_;
    Layout layout_;
};

TEST_F(BrokenDemoTest, EachFaultGivesItsOneMessage)
{
    using Edit = std::function<void(std::string&, const Layout&)>;
    // Takes a function of the layout instead of a number, because the header's size and the
    // seconds' places are known only when the test runs. It is captured by value, since the
    // parameter is gone by the time the edit is applied.
    const auto cut = [](std::function<size_t(const Layout&)> at) -> Edit {
        return [at](std::string& b, const Layout& l) { b.resize(at(l)); };
    };
    // Flips one bit and leaves the file's size alone, so the fault must be seen in the content.
    const auto flip = [](std::function<size_t(const Layout&)> at) -> Edit {
        return [at](std::string& b, const Layout& l) { b[at(l)] ^= 0x10; };
    };
    struct Case {
        const char* what;
        Edit edit;
        DemoFault fault;
        const char* reason;
    };
    // A cut inside a second's length is reported as after the last whole second, and a cut beyond
    // the length as at the second it hits. Flipped lengths must come out as corrupt, not
    // truncated, so a length is checked before it is followed. The end marker takes 12 bytes,
    // which is why size - 12 removes exactly that and size - 8 hits its step count.
    const Case cases[] = {
        {"wrong magic", flip([](auto&) { return 0; }), DemoFault::WrongMagic, "not a Quorvel 3D demo"},
        {"a text file", [](std::string& b, auto&) { b = "record demo1\n"; }, DemoFault::WrongMagic,
         "not a Quorvel 3D demo"},
        {"other format", [](std::string& b, auto&) { b[8] = 1; }, DemoFault::OtherFormat,
         "format version 1, this game plays version 2"},
        {"other game version", [](std::string& b, auto&) { b.replace(13, 3, "1.0"); }, DemoFault::OtherVersion,
         "recorded by version 1.0, this is version 1.2"},
        {"empty", cut([](auto&) { return 0; }), DemoFault::Truncated, "truncated in the header"},
        {"cut in the magic", cut([](auto&) { return 5; }), DemoFault::Truncated, "truncated in the header"},
        {"cut in the format", cut([](auto&) { return 10; }), DemoFault::Truncated, "truncated in the header"},
        {"cut in the version", cut([](auto&) { return 14; }), DemoFault::Truncated, "truncated in the header"},
        {"cut in the header's length", cut([](auto&) { return 22; }), DemoFault::Truncated,
         "truncated in the header"},
        {"cut in the header", cut([](auto&) { return 40; }), DemoFault::Truncated, "truncated in the header"},
        {"cut in the header's CRC", cut([](auto& l) { return l.headerEnd - 1; }), DemoFault::Truncated,
         "truncated in the header"},
        {"cut after the header", cut([](auto& l) { return l.headerEnd; }), DemoFault::Truncated,
         "truncated after second 0"},
        {"cut in a second's length", cut([](auto& l) { return l.seconds[1].offset - 1; }), DemoFault::Truncated,
         "truncated after second 1"},
        {"cut in a second's steps", cut([](auto& l) { return l.seconds[1].offset + 3; }), DemoFault::Truncated,
         "truncated at second 2"},
        {"cut in a second's checksum", cut([](auto& l) { return l.ChecksumOf(2) + 2; }), DemoFault::Truncated,
         "truncated at second 3"},
        {"cut between seconds", cut([](auto& l) { return l.ChecksumOf(1) + 4; }), DemoFault::Truncated,
         "truncated after second 2"},
        {"no end", cut([](auto& l) { return l.size - 12; }), DemoFault::Truncated, "truncated after second 3"},
        {"cut in the end", cut([](auto& l) { return l.size - 1; }), DemoFault::Truncated,
         "truncated after second 3"},
        {"flipped header length", flip([](auto&) { return 17; }), DemoFault::Corrupt, "corrupt header"},
        {"flipped header byte", flip([](auto&) { return 30; }), DemoFault::Corrupt, "corrupt header"},
        {"flipped header CRC", flip([](auto& l) { return l.headerEnd - 2; }), DemoFault::Corrupt,
         "corrupt header"},
        {"flipped second length", flip([](auto& l) { return l.seconds[0].offset - 4; }), DemoFault::Corrupt,
         "corrupt at second 1"},
        {"flipped input byte", flip([](auto& l) { return l.seconds[1].offset + 1; }), DemoFault::Corrupt,
         "corrupt at second 2"},
        {"flipped input CRC", flip([](auto& l) { return l.ChecksumOf(1) - 3; }), DemoFault::Corrupt,
         "corrupt at second 2"},
        {"flipped step count", flip([](auto& l) { return l.size - 8; }), DemoFault::Corrupt, "corrupt at its end"},
        {"a byte after the end", [](std::string& b, auto&) { b += '\0'; }, DemoFault::Corrupt,
         "corrupt at its end"},
    };
    // The game has moved on by 250 steps since the demo's start, so a parse that applied the
    // recorded state would show in this checksum.
    const uint32_t state = SimulationChecksum();
    for (const Case& c : cases) {
        std::string bytes = good_;
        c.edit(bytes, layout_);
        DemoFile_t demo;
        // A mark that shows whether ParseDemo wrote to its result: on a fault the caller's demo
        // has to stay as it was.
        demo.name = "untouched";
        const DemoStatus_t status = ParseDemo(bytes, "t", demo);
        EXPECT_EQ(status.fault, c.fault) << c.what;
        EXPECT_EQ(status.message, std::string("Demo t: ") + c.reason) << c.what;
        EXPECT_EQ(demo.name, "untouched") << c.what;
    }
    EXPECT_EQ(SimulationChecksum(), state) << "a refused demo leaves the game as it was";
}

TEST_F(BrokenDemoTest, AFlippedStateChecksumStopsTheReplayAtItsSecond)
{
    std::string bytes = good_;
    // The state checksum lies outside the second's CRC, so the file still parses and the
    // difference shows only when the replay gets there. Index 1 is second 2.
    bytes[layout_.ChecksumOf(1)] ^= 1;
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(bytes, "t", demo).Ok());
    const DemoStatus_t status = ReplayDemo(demo, ReplayStep);
    EXPECT_EQ(status.fault, DemoFault::Mismatch);
    EXPECT_EQ(status.message, "Demo t: the game no longer matches the recording at second 2");
}

// No single flipped bit gets past the reader, except in a state checksum, which the replay checks.
TEST_F(BrokenDemoTest, NoFlippedBitPassesUnnoticed)
{
    // Whether byte i belongs to the state checksum of one of the seconds, the one place where a
    // flipped bit may be read.
    const auto inChecksum = [&](size_t i) {
        for (size_t s = 0; s < layout_.seconds.size(); ++s)
            if (i >= layout_.ChecksumOf(s) && i < layout_.ChecksumOf(s) + 4)
                return true;
        return false;
    };
    for (size_t i = 0; i < good_.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bytes = good_;
            bytes[i] ^= static_cast<char>(1 << bit);
            DemoFile_t demo;
            const DemoStatus_t status = ParseDemo(bytes, "t", demo);
            // Checked both ways: a flip inside a state checksum must parse, and a flip at any
            // other byte must be refused.
            ASSERT_EQ(status.Ok(), inChecksum(i)) << "byte " << i << " bit " << bit << ": " << status.message;
            if (!status.Ok()) {
                // Whatever the damage, the message names the demo and stays on one line.
                ASSERT_EQ(status.message.rfind("Demo t: ", 0), 0u) << status.message;
                ASSERT_EQ(status.message.find('\n'), std::string::npos) << status.message;
            }
        }
    }
}

// ---- What only the reader's own checks refuse ------------------------------------

std::string Le(uint32_t value, int bytes)
{
    // Lowest byte first, and higher bytes that do not fit are dropped: Le(0x3F800000, 4) gives 00
    // 00 80 3F, and Le(~length, 2) keeps the low 16 bits of the complement.
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// The recorded start, then a second for each text of step records, every length and CRC
// right, and an end marker claiming total steps.
std::string DemoOfRecords(const std::vector<std::string>& seconds, uint32_t total)
{
    // Taking the bytes right after Begin gives the header without an end marker, so seconds made
    // by hand can follow it.
    DemoEncoder encoder;
    encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
    std::string bytes = encoder.Take();
    for (const std::string& records : seconds) {
        const auto length = static_cast<uint32_t>(records.size());
        // A one-byte second is framed as 01 00 FE FF and then its record. The CRC covers the frame
        // and the records; the state checksum comes after it and is not covered.
        const std::string framed = Le(length, 2) + Le(~length, 2) + records;
        bytes += framed + Le(Crc32(framed), 4) + Le(SimulationChecksum(), 4);
    }
    // A length of zero, with its complement, stands where the next second would begin and marks
    // the end. With the total and the CRC it comes to 12 bytes.
    const std::string end = Le(0, 2) + Le(0xFFFF, 2) + Le(total, 4);
    return bytes + end + Le(Crc32(end), 4);
}

// Seconds of idle steps, as many as each count says: one run record each.
std::string DemoOfSeconds(const std::vector<int>& seconds, uint32_t total)
{
    std::vector<std::string> records;
    // The high bit marks a run and the low seven bits hold its length: 40 steps become 0xA8. A run
    // of 101 also fits, which lets a test write a second that is too long.
    for (int steps : seconds)
        records.emplace_back(1, static_cast<char>(0x80 + steps));
    return DemoOfRecords(records, total);
}

TEST_F(DemoTest, StepCountsAreCheckedThemselves)
{
    struct Case {
        const char* what;
        std::vector<int> seconds;
        uint32_t total;
        // The message after the demo's name, or null when the demo must be read.
        const char* reason;  // none when it is read
    };
    // A short second is allowed only as the last, so it turns wrong when another one follows: with
    // 100, 40, 100 the fault is reported at second 3, not at second 2. The total has to match the
    // sum exactly.
    const Case cases[] = {
        {"full seconds and a short last one", {100, 100, 40}, 240, nullptr},
        {"one short second", {40}, 40, nullptr},
        {"no second", {}, 0, nullptr},
        {"a short second in the middle", {100, 40, 100}, 240, "corrupt at second 3"},
        {"a first second one step short", {99, 100}, 199, "corrupt at second 2"},
        {"a second one step long", {101}, 101, "corrupt at second 1"},
        {"a total one short", {100, 100, 40}, 239, "corrupt at its end"},
        {"a total one over", {100, 100, 40}, 241, "corrupt at its end"},
        {"a total of nothing", {100}, 0, "corrupt at its end"},
    };
    for (const Case& c : cases) {
        DemoFile_t demo;
        const DemoStatus_t status = ParseDemo(DemoOfSeconds(c.seconds, c.total), "t", demo);
        if (c.reason) {
            EXPECT_EQ(status.message, std::string("Demo t: ") + c.reason) << c.what;
            continue;
        }
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.message;
        EXPECT_EQ(demo.steps, c.total) << c.what;
        EXPECT_EQ(demo.seconds.size(), c.seconds.size()) << c.what;
    }
}

// A second whose CRC is right is read only as its encoder writes step records.
TEST_F(DemoTest, OnlyWhatTheEncoderWritesIsRead)
{
    // The bits of 1.0f and of infinity, as a turn is stored in the file.
    const std::string f32One = Le(0x3F800000, 4), f32Inf = Le(0x7F800000, 4);
    const struct {
        const char* what;
        // A tag byte, then the fields its bits announce: 1 held, 2 tapped, 4 actions, 8 and 16 the
        // two turns, 32 the command. Actions and commands begin with their count. Rows with a zero
        // byte inside give the string's length, or the literal would end at that byte.
        std::string records;
        bool read;
        // Rows that hold one step leave this out. The run after a step counts six: the step itself
        // and five more from 0x85.
        uint32_t steps = 1;
    } cases[] = {
        {"every field", std::string("\x3F\x01\x10\x02\x00\x02", 6) + f32One + f32One + "\x06name A", true},
        {"a run after a step", "\x02\x10\x85", true, 6},
        {"no field", std::string(1, '\0'), false},
        {"a field no encoder knows", "\x40", false},
        {"a run of nothing", "\x80", false},
        {"a held button no one has", "\x01\x20", false},
        {"a tap of nothing", std::string("\x02\x00", 2), false},
        {"no actions", std::string("\x04\x00", 2), false},
        {"an action no one does", "\x04\x01\x03", false},
        {"a turn that is no number", "\x08" + f32Inf, false},
        {"an empty command", std::string("\x20\x00", 2), false},
        {"a command steps do not list", "\x20\x04" "exit", false},
        {"a field cut short", std::string("\x08\x00\x00", 3), false},
    };
    for (const auto& c : cases) {
        DemoFile_t demo;
        const DemoStatus_t status = ParseDemo(DemoOfRecords({c.records}, c.steps), "t", demo);
        // The frame and the CRC are right in each row, so a refusal can come only from the check
        // of the records.
        EXPECT_EQ(status.message, c.read ? "" : "Demo t: corrupt at second 1") << c.what;
    }
}

// The header's state, its CRC right, is read only when the game can be in it.
TEST_F(DemoTest, OnlyAStateTheGameCanBeInIsRead)
{
    // The change is made to the live game before encoding, so the header's CRC fits the impossible
    // state and only the check of the values can refuse it.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool read;
    };
    // The limits come in pairs, the last value allowed and the first one past it. With six players
    // an attacker or a rocket's owner may be 5 but not 6; speeds are whole numbers from 1 to 1000,
    // so 0, 1001 and 300.5 are refused.
    const Case cases[] = {
        {"the last player as an attacker", [] { Players[1].lastAttacker = PlayerCount - 1; }, true},
        {"an attacker past the last player", [] { Players[1].lastAttacker = PlayerCount; }, false},
        {"a rocket of the last player", [] { FireRocket(60, 60, 20, 0, 0, PlayerCount - 1); }, true},
        {"a rocket of nobody", [] { FireRocket(60, 60, 20, 0, 0, PlayerCount); }, false},
        {"speeds at the ends of their range",
         [] {
             Players[LocalPlayer].forwardSpeed = 1;
             Players[LocalPlayer].sideSpeed = 1000;
         },
         true},
        {"a speed below its range", [] { Players[LocalPlayer].forwardSpeed = 0; }, false},
        {"a speed above its range", [] { Players[LocalPlayer].sideSpeed = 1001; }, false},
        {"a speed no command gives", [] { Players[LocalPlayer].forwardSpeed = 300.5f; }, false},
        {"a bot in the local player's slot", [] { Players[LocalPlayer].isBot = true; }, false},
        {"a player in a bot's slot", [] { Players[2].isBot = false; }, false},
        {"a position that is no number", [] { Players[3].x = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"no players", [] { PlayerCount = 0; }, false},
        {"a rocket going nowhere",
         [] {
             FireRocket(60, 60, 20, 0, 0, 1);
             Rockets[RocketCount - 1].dirX = std::numeric_limits<float>::infinity();
         },
         false},
    };
    const DemoState_t start = TakeDemoState();
    for (const Case& c : cases) {
        // Without this, the impossible state of one row would carry over into the next and refuse
        // it for the wrong reason.
        ApplyDemoState(start);
        c.change();
        DemoEncoder encoder;
        // The encoder writes the state as it is given, without judging it; that is left to the
        // reader.
        encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
        encoder.End(SimulationChecksum());
        DemoFile_t demo;
        const DemoStatus_t status = ParseDemo(encoder.Take(), "t", demo);
        EXPECT_EQ(status.message, c.read ? "" : "Demo t: corrupt header") << c.what;
    }
}

// ---- Files -----------------------------------------------------------------------

TEST_F(DemoTest, TheRecorderWritesAsideAndRenamesAtStop)
{
    const std::string path = PathOf("a.dem");
    {
        // The inner block closes the stream, so the older file is complete on disk before the
        // recorder starts.
        std::ofstream old(path);
        old << "an older demo";
    }
    DemoRecorder recorder;
    ASSERT_TRUE(recorder.Start(path, IslandSeed).Ok());
    EXPECT_TRUE(recorder.Recording());
    for (int n = 0; n < 150; ++n) {
        const StepInput_t step = ScriptedStep(n);
        ReplayStep(step);
        ASSERT_TRUE(recorder.Record(step));
    }
    // While recording, the steps go to a neighbour with .part added to its name; Stop gives it the
    // real name.
    EXPECT_TRUE(fs::exists(path + ".part"));
    const DemoStatus_t stopped = recorder.Stop();
    EXPECT_TRUE(stopped.Ok()) << stopped.message;
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(fs::exists(path + ".part"));
    DemoFile_t demo;
    const DemoStatus_t read = ReadDemoFile(path, demo);
    ASSERT_TRUE(read.Ok()) << read.message;
    // 150 steps, not the text written above: the recording has taken the older file's place.
    EXPECT_EQ(demo.steps, 150u);
}

TEST_F(DemoTest, LeavingTheGameEndsTheRecording)
{
    const std::string path = PathOf("left.dem");
    {
        // The recorder goes out of scope without Stop, so its destructor has to write the end and
        // rename the file.
        DemoRecorder recorder;
        ASSERT_TRUE(recorder.Start(path, IslandSeed).Ok());
        recorder.Record({});
    }
    DemoFile_t demo;
    EXPECT_TRUE(ReadDemoFile(path, demo).Ok());
    EXPECT_EQ(demo.steps, 1u);
}

TEST_F(DemoTest, ARecordingThatCannotStartSaysWhyAndLeavesNoFile)
{
    // A regular file stands where the path needs a folder, so the recording cannot be started
    // under it.
    const std::string file = PathOf("a-file");
    std::ofstream(file) << "not a folder";
    const std::string nowhere = file + "/x.dem";
    DemoRecorder recorder;
    const DemoStatus_t start = recorder.Start(nowhere, IslandSeed);
    EXPECT_EQ(start.fault, DemoFault::Unwritable);
    const std::string said = "Demo " + nowhere + ": ";
    // Either step may be the one that fails, making the folder or opening the file, and the
    // system's own words follow, so just the beginnings are compared.
    EXPECT_THAT(start.message, testing::AnyOf(testing::StartsWith(said + "cannot make the folder " + file + ": "),
                                              testing::StartsWith(said + "cannot be written (")));
    EXPECT_FALSE(recorder.Recording());
    // The 12 characters of "not a folder": the file in the way has not been touched.
    EXPECT_EQ(fs::file_size(file), 12u);
}

TEST_F(DemoTest, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const std::string missing = PathOf("missing.dem"), folder = PathOf("folder.dem"), large = PathOf("large.dem"),
                      largest = PathOf("largest.dem");
    fs::create_directory(folder);
    // The limit itself is allowed: a file of MaxDemoBytes gets past the size check and is refused
    // for its content, while one byte more is refused for its size.
    for (const auto& [path, size] : {std::pair{large, MaxDemoBytes + 1}, std::pair{largest, MaxDemoBytes}}) {
        std::ofstream(path, std::ios::binary) << "QVLDEMO";
        // The stream above is a temporary, closed at the end of its statement, so its bytes are in
        // the file before it is stretched to the full size.
        fs::resize_file(path, size);
    }
    struct Case {
        std::string path;
        DemoFault fault;
        std::string reason;
    };
    const Case cases[] = {
        {missing, DemoFault::Missing, "no such file"},
        {folder, DemoFault::Unreadable, "not a file"},
        {large, DemoFault::Unreadable, "larger than 64 MB"},
        {largest, DemoFault::WrongMagic, "not a Quorvel 3D demo"},
    };
    for (const Case& c : cases) {
        DemoFile_t demo;
        const DemoStatus_t status = ReadDemoFile(c.path, demo);
        EXPECT_EQ(status.fault, c.fault) << c.path;
        EXPECT_EQ(status.message, "Demo " + c.path + ": " + c.reason);
    }
}

// ---- Size ------------------------------------------------------------------------

// An hour of steps, second by second: `turning` says which seconds the mouse moves in every
// step; in the others the player idles or walks with a few presses.
size_t HourBytes(const std::function<bool(int)>& turning)
{
    constexpr int Seconds = 3600;
    DemoEncoder encoder;
    encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
    size_t bytes = 0;
    uint32_t lcg = 1;
    for (int s = 0; s < Seconds; ++s) {
        for (int k = 0; k < DemoStepsPerSecond; ++k) {
            // A generator of its own, with the usual wrap at 32 bits: the sizes come out the same
            // on each run, and the game's random state is not disturbed.
            lcg = lcg * 1664525u + 1013904223u;
            StepInput_t step;
            // The first five seconds of every ten are idle; in the others the player walks, and
            // fires during the first 30 steps.
            if (s % 10 >= 5)
                step.held = (s % 3 == 0 ? ButtonMoveForward : ButtonMoveLeft) | (k < 30 ? ButtonAttack : 0);
            if (k == 50 && s % 4 == 0)
                step.actions.push_back(LocalAction::Jump);
            if (turning(s)) {
                // The top four bits give 0 to 15, so the turn runs from -8 to 7 units of 0.21. The
                // cast to int comes before the subtraction, which would wrap around in unsigned
                // arithmetic.
                step.yawTurn = 0.21f * static_cast<float>(static_cast<int>(lcg >> 28) - 8);
                step.pitchTurn = 0.21f * static_cast<float>(static_cast<int>(lcg >> 24 & 7) - 4);
            }
            encoder.Step(step, SimulationChecksum());
        }
        // Take hands over what has gathered since the last call, so adding up the parts counts
        // each byte once.
        bytes += encoder.Take().size();
    }
    // End adds the marker, which the last Take brings into the sum.
    encoder.End(SimulationChecksum());
    return bytes + encoder.Take().size();
}

TEST_F(DemoTest, AnHourStaysUnderAFewMegabytes)
{
    // Every fifth second turns, 720 of the 3600.
    const size_t typical = HourBytes([](int s) { return s % 5 == 0; });
    const size_t turningAlways = HourBytes([](int) { return true; });
    RecordProperty("typical_hour_bytes", std::to_string(typical));
    RecordProperty("turning_hour_bytes", std::to_string(turningAlways));
    std::cout << "an hour of demo: " << typical << " bytes turning a fifth of the time, " << turningAlways
              << " turning all the time\n";
    // A step that turns on both axes takes a tag and two four-byte floats, 9 bytes. The 72000 such
    // steps of the typical hour come to about 650 KB, and the 360000 of the other to about 3.2 MB,
    // so both limits leave some room for buttons and checksums.
    EXPECT_LT(typical, 1u << 20);
    EXPECT_LT(turningAlways, 4u << 20);
}

}  // namespace
