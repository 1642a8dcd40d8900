// A demo drawn: thirty seconds of the scripted match with 15 bots (QUORVEL_TIMEDEMO_SECONDS
// sets another length), recorded, then played by timedemo one drawn frame a step; the
// replay's last frame is the recorded match's, and the figures come out on the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "application.h"
#include "demo_match.h"
#include "gl_support.h"
#include "test_support.h"

namespace {

constexpr int Bots = MaxPlayers - 1;
int DemoSeconds()
{
    const char* seconds = std::getenv("QUORVEL_TIMEDEMO_SECONDS");
    return seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 30;
}

GlSession session;

// The frame with everything that moves with real time rather than game time held still.
std::vector<Rgb> FrameOfTheMatch()
{
    LavaScrollS = 0.25f;
    LavaScrollT = 0.5f;
    RealFrameTime = 0;
    FpsValue = 60;
    DrawFrame();
    return BackBuffer();
}

class TimedemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session.OpenWithBots(Bots); }
    static void TearDownTestSuite() { session.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(session.ready);
        ResetGameState();
        DataDir = session.dataDir;
        StartDemoMatch(Bots + 1);
    }
    void TearDown() override
    {
        EndDemos();
        std::filesystem::remove_all(TestConfigFolder() + "/demos");
    }
};

TEST_F(TimedemoTest, TheReplayDrawsTheRecordedMatchAndPrintsItsFigures)
{
    const int seconds = DemoSeconds();
    const int demoSteps = seconds * DemoStepsPerSecond;
    ScriptedMatch().Record("drawn", seconds);
    ASSERT_TRUE(ConsoleShows("Demo drawn recorded: " + std::to_string(seconds) + ".00 seconds"));
    const auto demoBytes = std::filesystem::file_size(DemoPath("drawn"));
    const std::vector<Rgb> recorded = FrameOfTheMatch();
    StartDemoMatch(Bots + 1);  // the player's own game: the match again from its start
    const std::vector<Rgb> own = FrameOfTheMatch();
    ASSERT_FALSE(recorded == own);

    ExecuteCommandLine("timedemo drawn", true);
    ASSERT_TRUE(DemoTimed());
    for (int step = 0; step < demoSteps && DemoPlaying(); ++step) {
        PlayDemoSteps(plat::AppClockSeconds());
        RenderFrame();
    }
    const std::vector<std::string> said = ConsoleLines();
    ASSERT_TRUE(DemoPlaying()) << "the replay stopped: " << (said.empty() ? "(no console line)" : said.back());
    EXPECT_TRUE(FrameOfTheMatch() == recorded) << "the replay's last frame is the recording's";

    ConsoleBuffer.count = 0;
    PlayDemoSteps(plat::AppClockSeconds());
    EXPECT_FALSE(DemoPlaying());
    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(std::to_string(demoSteps) + " frames, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" frames per second"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("frame times: median ", 0), 0u) << lines[1];
    std::cout << "timedemo of " << seconds << " s with " << Bots << " bots (a demo of " << demoBytes
              << " bytes): " << lines[0] << "; " << lines[1] << "\n";
    EXPECT_TRUE(FrameOfTheMatch() == own) << "the player's own game is drawn again";
}

}  // namespace
