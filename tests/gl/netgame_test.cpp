// The game in a network match, with its GL set-up: the frame runs the session against the
// server's match on loopback, draws the client's view of the server's island, shows the
// chat in the kill feed, and gives the single-player match back when the session ends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "Zandor_con.h"
#include "Zandor_island.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_net.h"
#include "Zandor_netgame.h"
#include "Zandor_netlist.h"
#include "Zandor_state.h"
#include "application.h"
#include "gl_support.h"
#include "test_server.h"
#include "test_support.h"

namespace {

constexpr auto WaitLimit = std::chrono::seconds(30);

InputStep_t Standing()
{
    return {};
}

class NetGameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session.OpenWithBots(3); }
    static void TearDownTestSuite() { session.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(session.ready);
        std::string error;
        ASSERT_TRUE(StartTestServer(server, error)) << error;
        ResetGameState();
        DataDir = session.dataDir;
        RealFrameTime = 0.01f;
        MatchSeed = 77;
        SeedRandom(MatchSeed);
        GenerateMap();
        PlayerCount = 2;
        PlayerNames[0] = "Player 1";
        Respawn(0);
        Players[1].isBot = true;
        Respawn(1);
        singleIsland = WorldChecksum();
        singleMatch = SimulationChecksum();
    }
    void TearDown() override
    {
        if (NetPlaying())
            EndGameSession("Disconnected");
        NetDisconnect(other, "Disconnected", SessionNow());
        StopTestServer(server);
        StopTestServer(second);
        ServerListPlaces = keptPlaces;
    }

    // Frames of the game's network share, with the servers' and the other client's rounds
    // between them, until done holds or the wall clock runs out.
    bool FramesUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + WaitLimit;
        while (std::chrono::steady_clock::now() < end) {
            ServeRound(server, SessionNow());
            if (second.net.socket.handle != -1)
                ServeRound(second, SessionNow());
            NetRound(other, SessionNow(), Standing);
            ServerListFrame();
            if (NetPlaying())
                RunNetFrame(plat::AppClockSeconds());
            if (done())
                return true;
            plat::AppSleep(0.001);
        }
        return false;
    }

    static inline GlSession session;
    TestServer_t server, second;  // the second only where a test starts it
    const std::vector<plat::NetAddress_t> keptPlaces = ServerListPlaces;
    NetSession_t other;
    uint32_t singleIsland = 0, singleMatch = 0;
};

TEST_F(NetGameTest, TheFrameDrawsTheServersMatchAndTheEndBringsTheOwnBack)
{
    ExecuteCommandLine("connect " + TestServerTarget(server), true);
    ASSERT_TRUE(NetPlaying());
    EXPECT_TRUE(ConsoleShows("Connecting to " + TestServerTarget(server) + "..."));
    ASSERT_TRUE(NetConnect(other, TestServerTarget(server), "Boris", SessionNow()));
    const Client_t& client = GameSession().client;
    ASSERT_TRUE(FramesUntil([&] { return client.predicting && PlayerCount == 5 && PlayerNames[other.client.slot] == "Boris"; }));

    EXPECT_EQ(LocalPlayer, client.slot);
    EXPECT_EQ(PlayerNames[LocalPlayer], "Player 1");
    EXPECT_NE(WorldChecksum(), singleIsland) << "the server's island is the one in play";
    const DrawnPlayer_t own = ClDrawnPlayer(client, client.slot, SessionNow());
    EXPECT_NEAR(Players[LocalPlayer].x, own.x, 0.01);
    EXPECT_NEAR(Players[LocalPlayer].y, own.y, 0.01);
    RenderFrame();

    ASSERT_TRUE(NetSay(other, "hi there"));
    ASSERT_TRUE(FramesUntil([&] { return ConsoleShows("Boris: hi there"); }));
    ASSERT_GT(KillFeed.count, 0);
    EXPECT_EQ(KillFeed.lines[KillFeed.count - 1], "Boris: hi there");

    ExecuteCommandLine("status", true);
    EXPECT_TRUE(ConsoleShows("Connected to " + TestServerTarget(server) + " in slot " + std::to_string(client.slot)));
    EXPECT_TRUE(ConsoleShows("Ping "));

    ExecuteCommandLine("disconnect", true);
    EXPECT_FALSE(NetPlaying());
    EXPECT_TRUE(ConsoleShows("Disconnected"));
    EXPECT_EQ(LocalPlayer, 0);
    EXPECT_EQ(WorldChecksum(), singleIsland);
    EXPECT_EQ(SimulationChecksum(), singleMatch);
    RenderFrame();
}

TEST_F(NetGameTest, AServerThatDropsTheGameLeavesTheReasonInTheConsole)
{
    ExecuteCommandLine("connect " + TestServerTarget(server), true);
    ASSERT_TRUE(FramesUntil([&] { return GameSession().client.predicting; }));
    DropClient(server.net, GameSession().client.slot, KickedReason);
    ASSERT_TRUE(FramesUntil([&] { return !NetPlaying(); }));
    EXPECT_TRUE(ConsoleShows("Disconnected by the server: Kicked by the server"));
    EXPECT_EQ(LocalPlayer, 0);
    EXPECT_EQ(SimulationChecksum(), singleMatch);
}

// The search asks the two test servers only, never the network. Each frame serves the
// first before the second, so the first answers first.
TEST_F(NetGameTest, ServerListNumbersWhoAnsweredAndConnectJoinsOneByItsNumber)
{
    const auto listed = [](const std::string& number) {
        for (const std::string& line : ConsoleLines())
            if (line.starts_with(number + ". "))
                return line;
        return std::string();
    };
    std::string error;
    ASSERT_TRUE(StartTestServer(second, error)) << error;
    server.net.name = "First";
    second.net.name = "Second";
    ServerListPlaces = {server.address, second.address};
    ExecuteCommandLine("serverlist", true);
    EXPECT_EQ(listed("1"), "") << "the list waits for the search's second";
    ASSERT_TRUE(FramesUntil([&] { return !listed("2").empty(); }));
    EXPECT_TRUE(listed("1").starts_with("1. First  " + TestServerTarget(server) + "  0 players, 3 bots, 13 free  "))
        << listed("1");
    EXPECT_TRUE(listed("2").starts_with("2. Second  " + TestServerTarget(second) + "  0 players, 3 bots, 13 free  "))
        << listed("2");
    EXPECT_FALSE(NetPlaying());

    ExecuteCommandLine("connect 9", true);
    EXPECT_TRUE(ConsoleShows("No server 9 in the list"));
    EXPECT_FALSE(NetPlaying());

    ExecuteCommandLine("connect 2", true);
    ASSERT_TRUE(NetPlaying());
    EXPECT_EQ(GameSession().server, second.address);
    ASSERT_TRUE(FramesUntil([&] { return GameSession().client.predicting; }));
    EXPECT_EQ(ConnectedClients(second.net), 1);
    EXPECT_EQ(ConnectedClients(server.net), 0);
}

}  // namespace
