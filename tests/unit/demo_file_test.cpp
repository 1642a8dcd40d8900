// Recording into files: a step too large for a record, two recordings of one name, and the
// working files that a game which never finished them leaves, found and kept at the next
// start. The crash itself, the race of two processes and a full disk are in demo_crash_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoread.h"
#include "Zandor_main.h"
#include "Zandor_rec.h"
#include "demo_recording.h"

namespace fs = std::filesystem;

namespace {

std::string Repeated(const std::string& text, int times)
{
    std::string line;
    for (int i = 0; i < times; ++i)
        line += text;
    return line;
}

// A line typed between two steps: a step that no record holds ends the demo before it,
// and the recording goes on in a new demo from the state after it; both replay exactly.
TEST_F(DemoRecordingTest, AStepTooLargeEndsItsDemoAndTheRecordingGoesOnInANewOne)
{
    struct Case {
        const char* what;
        std::string line;
        bool goesOn;
    };
    const Case cases[] = {
        {"a name of 260 characters", "name " + std::string(260, 'n'), true},
        {"kill 260 times", Repeated("kill;", 260), true},
        {"kill 255 times", Repeated("kill;", 255), false},
        {"kill and respawn 130 times each", Repeated("kill;+attack;-attack;", 130), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Demos());
        ExecuteCommandLine("record big", true);
        match_.Play(150);
        Printed();
        ExecuteCommandLine(c.line, true);
        match_.Play(150);
        ExecuteCommandLine("stop", true);
        if (c.goesOn) {
            EXPECT_EQ(Printed(), "Demo big recorded: 1.50 seconds"
                                 "A step of over 255 actions or command characters: the recording goes on in a new demo"
                                 "Recording demo big-2"
                                 "Demo big-2 recorded: 1.49 seconds");
            EXPECT_EQ(ReplayedSteps("big"), 150);
            EXPECT_EQ(ReplayedSteps("big-2"), 149);
        } else {
            EXPECT_EQ(Printed(), "Demo big recorded: 3.00 seconds");
            EXPECT_EQ(ReplayedSteps("big"), 300);
        }
    }
}

// Two recordings of one name at once each grow in a file of their own; the first to end
// takes the name, the second the next free number, and says so.
TEST_F(DemoRecordingTest, TwoRecordingsOfOneNameKeepBothDemos)
{
    DemoRecorder other;
    ASSERT_TRUE(other.Start(DemoPath("same"), MatchSeed).Ok());
    ExecuteCommandLine("record same", true);
    EXPECT_TRUE(fs::is_regular_file(InDemos("same.dem.part")));
    EXPECT_TRUE(fs::is_regular_file(InDemos("same.dem.2.part")));
    for (int n = 0; n < 100; ++n)
        other.Record({});
    ASSERT_TRUE(other.Stop().Ok());
    EXPECT_EQ(other.Path(), DemoPath("same"));
    match_.Play(120);
    Printed();
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(Printed(), "Demo same-2 recorded: 1.20 seconds (same is another game's)");
    DemoFile_t demo;
    ASSERT_TRUE(ReadDemoFile(DemoPath("same"), demo).Ok());
    EXPECT_EQ(demo.steps, 100u);
    EXPECT_EQ(ReplayedSteps("same-2"), 120);

    // A demo that was there as the recording began is replaced; one another game put there
    // meanwhile is not.
    ExecuteCommandLine("record same", true);
    match_.Play(50);
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(ReplayedSteps("same"), 50);
    ExecuteCommandLine("record same", true);
    ASSERT_TRUE(other.Start(DemoPath("same"), MatchSeed).Ok());
    ASSERT_TRUE(other.Stop().Ok());
    EXPECT_EQ(other.Path(), DemoPath("same"));
    match_.Play(30);
    Printed();
    ExecuteCommandLine("stop", true);
    EXPECT_EQ(Printed(), "Demo same-3 recorded: 0.30 seconds (same is another game's)");
    EXPECT_EQ(ReplayedSteps("same"), 0);
    EXPECT_EQ(ReplayedSteps("same-2"), 120);
    EXPECT_EQ(ReplayedSteps("same-3"), 30);
}

// A whole demo of 2.5 seconds, and what a recording of it killed after `seconds` whole
// seconds leaves: its header, those seconds, and a part of the next.
std::string TwoAndAHalfSeconds()
{
    DemoEncoder encoder;
    encoder.Begin(MatchSeed, WorldChecksum(), TakeDemoState());
    for (int n = 0; n < 250; ++n) {
        const StepInput_t step{static_cast<uint8_t>(n % 90 < 40 ? ButtonMoveForward : 0), 0, 0.3f, 0, {}, {}};
        ReplayStep(step);
        encoder.Step(step, SimulationChecksum());
    }
    encoder.End(SimulationChecksum());
    return encoder.Take();
}

std::string KilledAfter(const std::string& whole, size_t seconds)
{
    DemoFile_t demo;
    EXPECT_TRUE(ParseDemo(whole, "whole", demo).Ok());
    return whole.substr(0, demo.seconds.at(seconds).offset + 5);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// At start-up every working file no game holds is kept up to its last whole second as
// NAME-recovered, with one line; the rest stays as it is.
TEST_F(DemoRecordingTest, WorkingFilesLeftBehindAreKeptUpToTheirLastWholeSecond)
{
    const DemoState_t start = TakeDemoState();
    const std::string whole = TwoAndAHalfSeconds();
    ApplyDemoState(start);
    const std::string cut = KilledAfter(whole, 2);
    fs::create_directories(Demos());
    WriteFile(InDemos("cut.dem.part"), cut);
    WriteFile(InDemos("cut.dem.7.part"), cut);
    WriteFile(InDemos("other-recovered.dem"), "an older recovered demo");
    WriteFile(InDemos("other.dem.part"), KilledAfter(whole, 1));
    WriteFile(InDemos("junk.dem.part"), "not a demo at all");
    WriteFile(InDemos("no.name.part"), cut);
    DemoRecorder live;
    ASSERT_TRUE(live.Start(DemoPath("live"), MatchSeed).Ok());
    ReplayStep({});
    live.Record({});
    Printed();

    RecoverDemos();
    EXPECT_EQ(Printed(), "Demo cut was cut short: 2.00 seconds kept as cut-recovered"
                         "Demo cut was cut short: 2.00 seconds kept as cut-recovered-2"
                         "Demo " + InDemos("junk.dem.part") + ": not a demo this game can recover, left as it is"
                         "Demo other was cut short: 1.00 seconds kept as other-recovered-2");
    EXPECT_EQ(ReplayedSteps("cut-recovered"), 200);
    EXPECT_EQ(ReplayedSteps("cut-recovered-2"), 200);
    EXPECT_EQ(ReplayedSteps("other-recovered-2"), 100);
    EXPECT_EQ(ReadBytes(InDemos("other-recovered.dem")), "an older recovered demo");
    EXPECT_FALSE(fs::exists(InDemos("cut.dem.part")));
    EXPECT_FALSE(fs::exists(InDemos("other.dem.part")));
    EXPECT_EQ(ReadBytes(InDemos("junk.dem.part")), "not a demo at all");
    EXPECT_EQ(ReadBytes(InDemos("no.name.part")), cut);
    EXPECT_TRUE(fs::exists(InDemos("live.dem.part"))) << "a recording under way is not touched";

    ASSERT_TRUE(live.Stop().Ok());
    EXPECT_EQ(ReplayedSteps("live"), 1);
    RecoverDemos();
    EXPECT_EQ(Printed(), "Demo " + InDemos("junk.dem.part") + ": not a demo this game can recover, left as it is");
}

// A name at its longest keeps the longest name a demo may have, with its number.
TEST_F(DemoRecordingTest, NumberedNamesStayDemoNames)
{
    const std::string longest(MaxDemoName, 'x');
    DemoRecorder first, second;
    ASSERT_TRUE(first.Start(DemoPath(longest), MatchSeed).Ok());
    ASSERT_TRUE(second.Start(DemoPath(longest), MatchSeed).Ok());
    ASSERT_TRUE(first.Stop().Ok());
    ASSERT_TRUE(second.Stop().Ok());
    const std::string numbered = std::string(MaxDemoName - 2, 'x') + "-2";
    EXPECT_EQ(second.Path(), DemoPath(numbered));
    EXPECT_TRUE(IsDemoName(numbered));
    EXPECT_EQ(ReplayedSteps(numbered), 0);
}

}  // namespace
