// The scripted 60 s match with 15 bots, recorded and replayed with its state checked every
// second: on the platform that recorded it, the replay matches to the end. Between Linux and
// Windows, which round some maths functions differently, it parts from the recording at some
// second: tests/win32/demo_parting.sh records on one and replays on the other, through
// QUORVEL_DEMO_RECORD=<file> (the recording is kept there) and QUORVEL_DEMO_REPLAY=<file>
// (that demo is replayed instead, and the second where it parts printed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoplay.h"
#include "Zandor_demoread.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "demo_match.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int MatchSeconds = 60;

TEST(DemoAcrossPlatforms, SixtySecondsOfFifteenBotsReplayAsRecorded)
{
    ResetGameState();
    StartDemoMatch(MaxPlayers);
    fs::remove_all(TestConfigFolder() + "/demos");
    ScriptedMatch().Record("sixty", MatchSeconds);
    const std::string recorded = DemoPath("sixty");
    if (const char* keep = std::getenv("QUORVEL_DEMO_RECORD"))
        fs::copy_file(recorded, keep, fs::copy_options::overwrite_existing);

    const char* elsewhere = std::getenv("QUORVEL_DEMO_REPLAY");
    DemoFile_t demo;
    const DemoStatus_t read = ReadDemoFile(elsewhere ? elsewhere : recorded, demo);
    ASSERT_TRUE(read.Ok()) << read.message;
    EXPECT_EQ(demo.steps, static_cast<uint32_t>(MatchSeconds * DemoStepsPerSecond));
    const DemoStatus_t replay = ReplayDemo(demo, ReplayStep);
    if (elsewhere)
        std::printf("replay of a demo recorded elsewhere: %s\n",
                    replay.Ok() ? "it matches the recording to its end" : replay.message.c_str());
    else
        EXPECT_TRUE(replay.Ok()) << replay.message;
    fs::remove_all(TestConfigFolder() + "/demos");
}

}  // namespace
