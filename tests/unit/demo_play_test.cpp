// Demos in the game: record, stop, playdemo and timedemo typed as console commands, a match
// recorded through the frame loop's own steps on a fake clock and played back, the demos
// that are refused with one line while the game goes on, and the names a demo may have.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoread.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_rec.h"
#include "application.h"
#include "demo_match.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int Bots = 7;

std::string LastLine(int back = 0)
{
    return ConsoleBuffer.count > back ? ConsoleBuffer.lines[ConsoleBuffer.count - 1 - back] : std::string();
}

// What the console shows since it was last cleared, its rows run together.
std::string Printed()
{
    std::string text;
    for (int32_t i = 0; i < ConsoleBuffer.count; ++i)
        text += ConsoleBuffer.lines[i];
    return text;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The scripted match on a seeded island with a few bots, and the game's demos folder empty.
class DemoPlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        StartDemoMatch(1 + Bots);
        fs::remove_all(TestConfigFolder() + "/demos");
    }
    void TearDown() override
    {
        EndDemos();
        SetRecordingLimits({});
        fs::remove_all(TestConfigFolder() + "/demos");
    }
    void Play(int steps) { match_.Play(steps); }

    // Frames until the demo playing ends, each at now(); the last state before the end.
    struct Played {
        Scores_t board;
        uint32_t checksum = 0;
        int frames = 0;
    };
    static Played PlayToTheEnd(const std::function<double(int)>& now)
    {
        Played played;
        while (DemoPlaying() && played.frames < 100000) {
            played.board = CurrentScores();
            played.checksum = SimulationChecksum();
            PlayDemoSteps(now(played.frames++));
        }
        return played;
    }

    ScriptedMatch match_;
};

// ---- A match recorded and played back ----------------------------------------------

// Typed before the match starts, record takes the match from its first step; the demo
// replays exactly, at full speed and at its own pace, and the player's game comes back.
TEST_F(DemoPlayTest, ThirtySecondsRecordedFromTheFirstStepReplayExactly)
{
    ExecuteCommandLine("record match", true);
    EXPECT_EQ(LastLine(), "Recording demo match");
    Play(3000);
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(LastLine(), "Demo match recorded: 30.00 seconds");
    const Scores_t board = CurrentScores();
    const uint32_t recorded = SimulationChecksum();
    EXPECT_EQ(board.names[LocalPlayer], "Zed");
    int deaths = 0;
    for (int32_t frags : board.frags)
        deaths += frags != 0;
    EXPECT_GT(deaths, 0) << "a match to replay has deaths in it";

    DemoFile_t demo;
    ASSERT_TRUE(ReadDemoFile(DemoPath("match"), demo).Ok());
    EXPECT_EQ(demo.steps, 3000u);
    EXPECT_EQ(demo.seconds.size(), 30u);

    Play(500);  // the player's own game goes on
    const uint32_t own = SimulationChecksum();
    const Scores_t ownBoard = CurrentScores();
    ASSERT_NE(own, recorded);

    ExecuteCommandLine("timedemo match", true);
    ASSERT_TRUE(DemoTimed());
    ConsoleBuffer.count = 0;
    const Played timed = PlayToTheEnd([](int) { return plat::AppClockSeconds(); });
    EXPECT_EQ(timed.frames, 3001) << "one frame a step, and the frame that finds no step left";
    EXPECT_EQ(timed.checksum, recorded);
    EXPECT_TRUE(timed.board == board);
    EXPECT_EQ(LastLine(1).rfind("3000 frames, ", 0), 0u) << LastLine(1);
    EXPECT_NE(LastLine(1).find(" frames per second"), std::string::npos) << LastLine(1);
    EXPECT_EQ(LastLine().rfind("frame times: median ", 0), 0u) << LastLine();
    EXPECT_EQ(SimulationChecksum(), own) << "the player's own game is back";

    ExecuteCommandLine("playdemo match", true);
    ASSERT_TRUE(DemoPlaying());
    EXPECT_FALSE(DemoTimed());
    const double start = plat::AppClockSeconds();
    const Played paced = PlayToTheEnd([&](int f) { return start + 0.05 * (f + 1); });
    EXPECT_GE(paced.frames, 500) << "at its own pace, some five steps in a frame of 0.05 s";
    EXPECT_EQ(paced.checksum, recorded);
    EXPECT_TRUE(paced.board == board);
    EXPECT_EQ(LastLine(), "Demo match played");
    EXPECT_EQ(SimulationChecksum(), own);
    EXPECT_TRUE(CurrentScores() == ownBoard);
    Play(100);
}

// Started in the middle of a match, between a jump that has acted and the step after it,
// the recording starts from the state with that jump in it and does not jump again.
TEST_F(DemoPlayTest, ARecordingStartedMidMatchBeginsAtTheNextStep)
{
    Play(777);
    ExecuteCommandLine("jump;name Ann", false);
    ExecuteCommandLine("record mid", true);
    AddMouseMotion(5, -2);
    Play(1234);
    const uint32_t recorded = SimulationChecksum();
    ExecuteCommandLine("stop", true);

    Play(100);
    ExecuteCommandLine("timedemo mid", true);
    ConsoleBuffer.count = 0;
    EXPECT_EQ(PlayToTheEnd([](int f) { return f * 0.001; }).checksum, recorded);
    EXPECT_EQ(LastLine(1).rfind("1234 frames, 1.23 seconds, ", 0), 0u) << LastLine(1);
}

// A step lists the last value each setting command gave, in the order they were last
// given, and nothing for a command that was refused or changed nothing.
TEST_F(DemoPlayTest, AStepListsTheLastOfEachSettingCommand)
{
    ExecuteCommandLine("name A;cl_sidespeed 400;name B;cl_forwardspeed 300;cl_forwardspeed 2000;fov 70", false);
    EXPECT_EQ(TakeStepInput().commands, "cl_sidespeed 400;name B");
    ExecuteCommandLine("name;cl_sidespeed 400;sensitivity 3", false);
    EXPECT_EQ(TakeStepInput().commands, "");
}

// A timedemo always ends with its result: for a demo without a step, and for one whose
// frames took no time on the clock.
TEST_F(DemoPlayTest, ATimedemoAlwaysPrintsItsResult)
{
    ExecuteCommandLine("record empty;stop", true);
    EXPECT_EQ(LastLine(), "Demo empty recorded: 0.00 seconds");
    ExecuteCommandLine("timedemo empty", true);
    ConsoleBuffer.count = 0;
    EXPECT_EQ(PlayToTheEnd([](int) { return 7.0; }).frames, 1);
    EXPECT_EQ(Printed(), "0 frames: demo empty holds no steps");

    ExecuteCommandLine("record one", true);
    Play(1);
    ExecuteCommandLine("stop;timedemo one", true);
    ConsoleBuffer.count = 0;
    EXPECT_EQ(PlayToTheEnd([](int) { return 7.0; }).frames, 2);
    EXPECT_EQ(LastLine(1), "1 frame, 0.00 seconds");
    EXPECT_EQ(LastLine(), "frame times: median 0.00 ms, worst 0.00 ms");
}

// A long timedemo shows how far it has got on one line that grows, a few times a second of
// its clock; output in between makes it go on in a new line below.
TEST_F(DemoPlayTest, ALongTimedemoShowsItsProgressAsItRuns)
{
    constexpr int Seconds = 65;
    constexpr double FrameSeconds = 0.0077;
    match_.Record("long", Seconds);
    ExecuteCommandLine("timedemo long", true);
    ConsoleBuffer.count = 0;
    std::vector<std::pair<double, std::string>> shown;  // each change, at its frame's time
    int frames = 0;
    while (DemoPlaying() && frames < 100000) {
        const double now = 50 + FrameSeconds * frames++;
        PlayDemoSteps(now);
        if (frames == 3000)
            ExecuteCommandLine("fov", true);
        if (DemoPlaying() && LastLine().rfind("Timedemo ", 0) == 0 && (shown.empty() || shown.back().second != LastLine()))
            shown.emplace_back(now, LastLine());
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.front().first, 50 + 0.25 + FrameSeconds) << "the line shows within a quarter of a second";
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].first - shown[i - 1].first, 0.25 - 1e-9) << shown[i].second;
        EXPECT_GE(shown[i].second.size(), shown[i - 1].second.size()) << shown[i].second;
    }
    EXPECT_GE(shown.size(), 100u) << "every per cent shows";
    EXPECT_EQ(shown[shown.size() / 2].second.rfind("Timedemo " + std::string(19, '.') + " ", 0), 0u)
        << shown[shown.size() / 2].second;

    ASSERT_EQ(ConsoleBuffer.count, 5);
    EXPECT_EQ(LastLine(4).rfind("Timedemo ..................", 0), 0u) << LastLine(4);
    EXPECT_EQ(LastLine(3), "FOV=90");
    EXPECT_EQ(LastLine(2), "Timedemo " + std::string(40, '.') + " 100%");
    EXPECT_EQ(LastLine(1).rfind("6500 frames, 50.05 seconds, 129.9 frames per second", 0), 0u) << LastLine(1);
    EXPECT_EQ(LastLine(), "frame times: median 7.70 ms, worst 7.70 ms");
}

// Escape, and stop, end a demo at once; exit ends a recording, which is then complete.
TEST_F(DemoPlayTest, StopEndsPlaybackAndLeavingEndsTheRecording)
{
    ExecuteCommandLine("record left", true);
    Play(250);
    EndDemos();
    DemoFile_t demo;
    ASSERT_TRUE(ReadDemoFile(DemoPath("left"), demo).Ok());
    EXPECT_EQ(demo.steps, 250u);

    const uint32_t own = SimulationChecksum();
    ExecuteCommandLine("playdemo left", true);
    PlayDemoSteps(plat::AppClockSeconds() + 0.05);
    ASSERT_TRUE(DemoPlaying());
    ExecuteCommandLine("stop", true);
    EXPECT_FALSE(DemoPlaying());
    EXPECT_EQ(LastLine(), "Demo left played");
    EXPECT_EQ(SimulationChecksum(), own);
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(LastLine(), "No demo is recording or playing");
}

// A recording stops where the demo would grow beyond what the game reads back: before a
// second that might not fit, or one past the longest demo. The line says why, and what was
// recorded plays.
TEST_F(DemoPlayTest, ARecordingStopsAtTheMostADemoMayHold)
{
    const size_t largestSecondAndEnd = 2 + 2 + MaxSecondBytes + 4 + 4 + 12;
    struct Case {
        const char* what;
        size_t seconds;
        std::optional<size_t> bytesBeyondHeader;  // none: the game's own limit
        uint32_t steps;
    };
    const Case cases[] = {
        {"two seconds long", 2, {}, 200},
        {"room for one second and its end", MaxDemoSeconds, largestSecondAndEnd, 100},
        {"a byte short of room for the first second", MaxDemoSeconds, largestSecondAndEnd - 1, 0},
    };
    for (const Case& c : cases) {
        // The header as the state is now: what a recording begun now writes first.
        ExecuteCommandLine("record probe", true);
        const size_t header = fs::file_size(DemoPath("probe") + ".part");
        const DemoLimits_t limits{c.bytesBeyondHeader ? header + *c.bytesBeyondHeader : MaxDemoBytes, c.seconds};
        SetRecordingLimits(limits);
        ExecuteCommandLine("record full", true);
        ConsoleBuffer.count = 0;
        Play(250);
        EXPECT_FALSE(DemoRecording()) << c.what;
        EXPECT_EQ(Printed(), "Demo full has reached the most a demo may hold (24 hours or 64 MB): the recording stops"
                             "Demo full recorded: " + std::to_string(c.steps / 100) + ".00 seconds")
            << c.what;
        DemoFile_t demo;
        const DemoStatus_t read = ReadDemoFile(DemoPath("full"), demo);
        ASSERT_TRUE(read.Ok()) << c.what << ": " << read.message;
        EXPECT_EQ(demo.steps, c.steps) << c.what;
        EXPECT_LE(demo.bytes.size(), limits.bytes) << c.what;
        ExecuteCommandLine("playdemo full", true);
        const double start = plat::AppClockSeconds();
        PlayToTheEnd([&](int f) { return start + 0.05 * (f + 1); });
        EXPECT_EQ(LastLine(), "Demo full played") << c.what;
        SetRecordingLimits({});
    }
}

// ---- Commands while a demo plays ---------------------------------------------------

// The demo's player has the demo's name and speeds; the player's own wait aside.
class DemoCommandsTest : public DemoPlayTest {
protected:
    void SetUp() override
    {
        DemoPlayTest::SetUp();
        InitKeyTable();
        match_.Record("commands", 20);
        ASSERT_EQ(PlayerNames[LocalPlayer], "Zed");
        ASSERT_EQ(GameSettings.cl_forwardspeed, 500);
        ExecuteCommandLine("name Own;cl_forwardspeed 250;cl_sidespeed 350", true);
        fs::remove(TestConfigFolder() + "/" + ConfigFileName);
        WriteBytes(TestConfigFolder() + "/moves.cfg", "name Exec\ncl_sidespeed 999\n");
        ReadConfig();
    }
    void TearDown() override
    {
        DemoPlayTest::TearDown();
        fs::remove(TestConfigFolder() + "/" + ConfigFileName);
        fs::remove(TestConfigFolder() + "/moves.cfg");
    }
    // A frame of the demo at its own pace: some five steps.
    void Frame()
    {
        now_ += 0.05;
        PlayDemoSteps(now_);
    }
    double now_ = 0;
};

// Each refused command says so in one line, at any moment of the replay, and the replay
// still matches its recording to the end; the picture's and the keys' commands still act.
TEST_F(DemoCommandsTest, WhatActsOnTheMatchIsRefusedAndTheDemoStillPlays)
{
    const char* const refused[] = {
        "kill", "jump", "name Ann", "name", "NAME Ann", "cl_forwardspeed 900", "cl_sidespeed 30", "cl_forwardspeed",
        "+forward", "-forward", "+moveleft", "-back", "+attack", "-attack", "+left", "-right", "+up", "-down",
        "exec moves.cfg", "record two",
    };
    ExecuteCommandLine("playdemo commands", true);
    now_ = plat::AppClockSeconds();
    ASSERT_TRUE(DemoPlaying());
    for (const char* command : refused) {
        Frame();
        ASSERT_TRUE(DemoPlaying()) << command;
        ConsoleBuffer.count = 0;
        ExecuteCommandLine(command, true);
        EXPECT_EQ(Printed(), "Not while a demo plays") << command;
    }
    ConsoleBuffer.count = 0;
    ExecuteCommandLine("kill;fov 70;sensitivity 3;bind f kill", true);
    EXPECT_EQ(Printed(), "Not while a demo plays");
    EXPECT_EQ(GameSettings.fov, 70);
    EXPECT_EQ(GameSettings.sensitivity, 3);
    EXPECT_EQ(BindingTable[FindKey("f")].command.substr(0, 4), "kill");
    EXPECT_FALSE(fs::exists(DemoPath("two")));

    while (DemoPlaying())
        Frame();
    EXPECT_EQ(LastLine(), "Demo commands played");
    EXPECT_EQ(PlayerNames[LocalPlayer], "Own");
    EXPECT_EQ(GameSettings.cl_forwardspeed, 250);
    EXPECT_EQ(GameSettings.cl_sidespeed, 350);
    EXPECT_EQ(GameSettings.fov, 70);
    ConsoleBuffer.count = 0;
    ExecuteCommandLine("name Ann;kill", true);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(PlayerNames[LocalPlayer], "Ann") << "the player's own game takes them again";
    EXPECT_TRUE(Players[LocalPlayer].dead);
}

// writeconfig during a demo, and the write at the end of the game, keep the player's own
// name and speeds, not the demo's.
TEST_F(DemoCommandsTest, TheConfigKeepsThePlayersOwnValues)
{
    const std::string path = TestConfigFolder() + "/" + ConfigFileName;
    const std::string own = "name Own\n";
    const auto holdsOwn = [&](const std::string& text) {
        return text.find("cl_forwardspeed 250\n") != std::string::npos &&
               text.find("cl_sidespeed 350\n") != std::string::npos && text.find(own) != std::string::npos &&
               text.find("Zed") == std::string::npos && text.find("500") == std::string::npos;
    };
    ExecuteCommandLine("playdemo commands", true);
    now_ = plat::AppClockSeconds();
    while (DemoPlaying() && GameSettings.cl_forwardspeed != 500)
        Frame();
    ASSERT_TRUE(DemoPlaying()) << "the demo's player renames himself and walks faster";
    ASSERT_EQ(PlayerNames[LocalPlayer], "Zed");
    ExecuteCommandLine("writeconfig", true);
    const std::string written = ReadBytes(path);
    EXPECT_TRUE(holdsOwn(written)) << written;

    fs::remove(path);
    ExecuteCommandLine("fov 80", true);
    WriteConfigIfChanged();  // the game ends with the demo still playing
    const std::string atExit = ReadBytes(path);
    EXPECT_TRUE(holdsOwn(atExit) && atExit.find("fov 80\n") != std::string::npos) << atExit;

    while (DemoPlaying())
        Frame();
    EXPECT_EQ(LastLine(), "Demo commands played");
    const auto before = fs::last_write_time(path);
    WriteConfigIfChanged();
    EXPECT_EQ(fs::last_write_time(path), before) << "nothing changed once the player's game is back";
}

// ---- Large demos --------------------------------------------------------------------

// The 64 MB demo of five million seconds in which nothing is done is read a slice a frame
// (a fast machine needs only the first) while the player's game goes on, and refused at its
// first second past a day. Sixty megabytes of the busiest seconds take more than a slice on
// any machine: stop ends their reading, and read to the end they play.
TEST_F(DemoPlayTest, AHugeDemoIsReadOverFramesWhileTheGameGoesOn)
{
    fs::create_directories(TestConfigFolder() + "/demos");
    WriteBytes(DemoPath("huge"), IdleDemo(IdleSecondsIn(MaxDemoBytes)));
    WriteBytes(DemoPath("busy"), BusyDemo(1200));
    double worst = 0;
    const auto readOn = [&](const std::string& reading) {
        int frames = 0;
        while (LastLine() == reading && frames < 100000) {
            Play(1);
            const double before = plat::AppClockSeconds();
            ReadDemoSlice();
            worst = std::max(worst, plat::AppClockSeconds() - before);
            ++frames;
        }
        return frames;
    };

    ConsoleBuffer.count = 0;
    const double start = plat::AppClockSeconds();
    ExecuteCommandLine("playdemo huge", true);
    worst = plat::AppClockSeconds() - start;
    const int frames = readOn("Reading demo huge");
    const double took = plat::AppClockSeconds() - start;
    const std::string refused = "Demo " + DemoPath("huge") + ": longer than 24 hours";
    EXPECT_TRUE(Printed() == refused || Printed() == "Reading demo huge" + refused) << Printed();
    EXPECT_FALSE(DemoPlaying());
    EXPECT_LT(took, 10) << "refused long before 64 MB are read";
    std::cout << "64 MB demo refused after " << frames << " more frames, " << took * 1000
              << " ms; the longest slice " << worst * 1000 << " ms\n";

    ExecuteCommandLine("playdemo busy", true);
    ASSERT_EQ(LastLine(), "Reading demo busy");
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(LastLine(), "Demo busy not played");
    for (int f = 0; f < 3; ++f)
        ReadDemoSlice();
    EXPECT_EQ(LastLine(), "Demo busy not played");
    EXPECT_FALSE(DemoPlaying());

    worst = 0;
    const double busyStart = plat::AppClockSeconds();
    ExecuteCommandLine("playdemo busy", true);
    worst = plat::AppClockSeconds() - busyStart;
    const int busyFrames = readOn("Reading demo busy");
    EXPECT_TRUE(DemoPlaying()) << LastLine();
    std::cout << "60 MB of the busiest seconds read in " << busyFrames + 1 << " frames, "
              << (plat::AppClockSeconds() - busyStart) * 1000 << " ms; the longest slice " << worst * 1000 << " ms\n";
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(LastLine(), "Demo busy played");
}

// ---- Refusals ----------------------------------------------------------------------

// Each broken demo gives its one line; the player's game is untouched and goes on.
TEST_F(DemoPlayTest, BrokenDemosAreRefusedWithOneLineAndTheGameGoesOn)
{
    ExecuteCommandLine("record good", true);
    Play(300);
    ExecuteCommandLine("stop", true);
    const std::string good = ReadBytes(DemoPath("good"));
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(good, "good", demo).Ok());
    ASSERT_EQ(demo.seconds.size(), 3u);
    const DemoSecond_t& second2 = demo.seconds[1];
    Play(50);

    using Edit = std::function<void(std::string&)>;
    struct Case {
        const char* name;
        Edit edit;  // null: no file at all
        std::string reason;
    };
    const Case cases[] = {
        {"absent", nullptr, "no such file"},
        {"older", [](std::string& b) { b.replace(13, 3, "1.0"); }, "recorded by version 1.0, this is version 1.2"},
        {"notademo", [](std::string& b) { b = "bind w +forward\n"; }, "not a Quorvel 3D demo"},
        {"cut", [&](std::string& b) { b.resize(second2.offset + 7); }, "truncated at second 2"},
        {"flipped", [&](std::string& b) { b[second2.offset + 2] ^= 4; }, "corrupt at second 2"},
        {"drifted", [&](std::string& b) { b[second2.offset + second2.length + 4] ^= 1; },
         "the game no longer matches the recording at second 2"},
    };
    for (const Case& c : cases) {
        if (c.edit) {
            std::string bytes = good;
            c.edit(bytes);
            WriteBytes(DemoPath(c.name), bytes);
        }
        const uint32_t own = SimulationChecksum();
        ConsoleBuffer.count = 0;
        ExecuteCommandLine(std::string("playdemo ") + c.name, true);
        PlayToTheEnd([](int f) { return plat::AppClockSeconds() + 0.05 * f; });  // the one that drifts
        EXPECT_FALSE(DemoPlaying()) << c.name;
        EXPECT_EQ(Printed(), "Demo " + DemoPath(c.name) + ": " + c.reason) << c.name;
        EXPECT_EQ(SimulationChecksum(), own) << c.name;
        Play(20);
    }
}

TEST_F(DemoPlayTest, OnlyPlainNamesNameDemos)
{
    struct Case {
        std::string name;
        bool fine;
    };
    const Case cases[] = {
        {"demo1", true},
        {"a-b_C9", true},
        {"console", true},
        {"com0", true},
        {std::string(MaxDemoName, 'x'), true},
        {std::string(MaxDemoName + 1, 'x'), false},
        {"..", false},
        {"../config", false},
        {"a/b", false},
        {"a\\b", false},
        {"/tmp/x", false},
        {"C:x", false},
        {"x.dem", false},
        {"con", false},
        {"NUL", false},
        {"Com1", false},
        {"lpt9", false},
        {"tab\tname", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDemoName(c.name), c.fine) << c.name;
        if (c.fine)
            continue;
        for (const char* command : {"record ", "playdemo ", "timedemo "}) {
            ExecuteCommandLine(command + c.name, true);
            EXPECT_EQ(LastLine(), "A demo name is up to 64 letters, digits, - and _") << command << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(TestConfigFolder() + "/demos")) << "nothing written for a refused name";
    EXPECT_EQ(DemoPath("d1"), TestConfigFolder() + plat::NativePath("/demos/d1.dem"));
}

TEST_F(DemoPlayTest, CommandsWithoutTheirNameAndRecordingDuringPlayback)
{
    const std::pair<const char*, const char*> usage[] = {
        {"record", "RECORD [DEMO NAME]"},
        {"playdemo", "PLAYDEMO [DEMO NAME]"},
        {"TimeDemo", "TIMEDEMO [DEMO NAME]"},
    };
    for (const auto& [command, line] : usage) {
        ExecuteCommandLine(command, true);
        EXPECT_EQ(LastLine(), line);
    }
    ExecuteCommandLine("record one", true);
    Play(120);
    ExecuteCommandLine("playdemo one", true);
    EXPECT_EQ(LastLine(), "Demo one recorded: 1.20 seconds") << "playing stops the recording first";
    ASSERT_TRUE(DemoPlaying());
    ExecuteCommandLine("record two", true);
    EXPECT_EQ(LastLine(), "Not while a demo plays");
    EXPECT_FALSE(fs::exists(DemoPath("two")));
}

}  // namespace
