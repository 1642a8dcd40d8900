// The game in a network match, with its GL set-up: the frame runs the session against the
// server's match on loopback, draws the client's view of the server's island, shows the
// chat in the kill feed, and gives the single-player match back when the session ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_island.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_net.h"
#include "Zandor_netgame.h"
#include "Zandor_netlist.h"
#include "Zandor_rec.h"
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

    ASSERT_EQ(NetSay(other, "hi there", SessionNow()), ChatVerdict::Sent);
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

// Every other player of a session has a model, also in slot 0 and in the slots above the
// game's own roster (three bots here, in slots 1 to 3): the server's bots fill slots 0 to 2,
// the player and then Boris come after them. On flat land 10 ahead, facing the camera, each
// shows its skin's red front; after the session the single-player bot does again.
TEST_F(NetGameTest, EveryOtherPlayerOfTheSessionIsDrawn)
{
    ExecuteCommandLine("connect " + TestServerTarget(server), true);
    const Client_t& client = GameSession().client;
    ASSERT_TRUE(FramesUntil([&] { return client.predicting; }));
    ASSERT_TRUE(NetConnect(other, TestServerTarget(server), "Boris", SessionNow()));
    ASSERT_TRUE(FramesUntil([&] { return client.predicting && PlayerCount == 5 && PlayerNames[other.client.slot] == "Boris"; }));
    ASSERT_EQ(client.slot, 3);
    ASSERT_EQ(other.client.slot, 4);

    for (float& h : HeightField)
        h = 0;
    CompileTerrainTiles();
    const auto place = [](int p, float x, float y, float yaw) {
        Players[p].x = x, Players[p].y = y, Players[p].z = 0;
        Players[p].yaw = yaw, Players[p].pitch = 0, Players[p].dead = false;
    };
    const struct {
        int slot;
        float x;
        int screenX;
    } cases[] = {{0, 61, 310}, {4, 67, 490}};
    place(LocalPlayer, 64, 64, 0);
    for (int p = 0; p < PlayerCount; ++p)
        if (p != LocalPlayer)
            place(p, 64, 40, 0);  // behind the camera
    for (const auto& c : cases)
        place(c.slot, c.x, 74, 180);
    RocketCount = 0;  // the server's bots fire
    DrawFrame();
    const std::vector<Rgb> frame = BackBuffer();
    const auto red = [](Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; };
    for (const auto& c : cases) {
        const Rgb head = frame[308 * 800 + c.screenX], body = frame[255 * 800 + c.screenX];
        EXPECT_TRUE(red(head)) << "slot " << c.slot << " head " << head.r << "," << head.g << "," << head.b;
        EXPECT_TRUE(red(body)) << "slot " << c.slot << " body " << body.r << "," << body.g << "," << body.b;
    }

    ExecuteCommandLine("disconnect", true);
    for (float& h : HeightField)
        h = 0;
    CompileTerrainTiles();
    place(0, 64, 64, 0);
    place(1, 64, 74, 180);
    DrawFrame();
    const Rgb bot = BackPixel(400, 308);
    EXPECT_TRUE(red(bot)) << "the single-player bot " << bot.r << "," << bot.g << "," << bot.b;
}

// The scoreboard's rows of the people carry their pings left of the names; the bots' rows
// have none, and once the session ends no row has one.
TEST_F(NetGameTest, TheScoreboardShowsThePeoplesPingsAndNoneForTheBots)
{
    ExecuteCommandLine("connect " + TestServerTarget(server), true);
    ASSERT_TRUE(NetConnect(other, TestServerTarget(server), "Boris", SessionNow()));
    const Client_t& client = GameSession().client;
    ASSERT_TRUE(FramesUntil([&] { return client.predicting && PlayerCount == 5 && ScoreboardPings[other.client.slot] >= 0; }));
    const auto bot = [&](int p) { return PlayerOf(client.received.back().players[p], false).isBot; };
    for (int p = 0; p < PlayerCount; ++p)
        EXPECT_EQ(ScoreboardPings[p] >= 0, !bot(p)) << "slot " << p;
    DrawFrame();
    const std::vector<Rgb> frame = BackBuffer();
    const std::array<int32_t, MaxPlayers> order = ScoreOrder();
    for (int row = 0; row < PlayerCount; ++row) {
        int inked = 0;
        for (int y = 584 - 15 * row; y <= 594 - 15 * row; ++y)
            for (int x = 600; x <= 667; ++x)
                inked += frame[y * 800 + x] == Rgb{0, 0, 0};
        EXPECT_EQ(inked > 0, !bot(order[row])) << "row " << row << ", slot " << order[row];
    }

    ExecuteCommandLine("disconnect", true);
    EXPECT_EQ(ScoreboardPings, NoPings);
}

// What the player sets during a session: a name goes to the server (one it would show
// otherwise is refused here), the speeds go with the inputs, and both are the player's own
// again afterwards. A demo neither records nor plays a network game.
TEST_F(NetGameTest, NamesSpeedsAndDemosInASession)
{
    ExecuteCommandLine("connect " + TestServerTarget(server), true);
    ExecuteCommandLine("name Zed", true);
    EXPECT_TRUE(ConsoleShows("Connecting: change the name once connected"));
    const Client_t& client = GameSession().client;
    ASSERT_TRUE(FramesUntil([&] { return client.predicting; }));

    ExecuteCommandLine("name Bell\a", true);
    EXPECT_TRUE(ConsoleShows("A name cannot hold control characters"));
    ExecuteCommandLine("name " + std::string(40, 'n'), true);
    EXPECT_TRUE(ConsoleShows("A name in a network game is at most 32 characters"));
    ExecuteCommandLine("name", true);
    EXPECT_TRUE(ConsoleShows("NAME [YOUR NAME]"));
    const size_t linesBefore = ConsoleLines().size();
    ExecuteCommandLine("name Zed", true);
    EXPECT_EQ(ConsoleLines().size(), linesBefore) << "a name sent says nothing more than before";
    ExecuteCommandLine("name Yan; name Xi", true);
    EXPECT_TRUE(ConsoleShows("Too soon: the server takes one chat line or name a second"));
    const auto renames = [&] {
        std::vector<std::string> lines;
        std::ranges::copy_if(server.printed, std::back_inserter(lines),
                             [](const std::string& line) { return line.find(" is now ") != std::string::npos; });
        return lines;
    };
    ASSERT_TRUE(FramesUntil([&] { return renames().size() == 2; }));
    EXPECT_EQ(renames(), (std::vector<std::string>{"Player 1 is now Zed", "Zed is now Yan"}));
    EXPECT_EQ(*SessionName(), "Yan");

    ExecuteCommandLine("cl_forwardspeed 900; cl_sidespeed 100", true);
    const auto ownSpeeds = [&] {
        const PlayerSlot own = PlayerOf(client.received.back().players[client.slot], true);
        return std::pair(own.forwardSpeed, own.sideSpeed);
    };
    ASSERT_TRUE(FramesUntil([&] { return ownSpeeds() == std::pair(900.0f, 100.0f); })) << "the server walks at them";
    ExecuteCommandLine("writeconfig", true);
    std::ifstream file(ConfigFolder() + "config.cfg");
    const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(written.find("\nname Yan\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\ncl_forwardspeed 900\n"), std::string::npos) << written;

    ExecuteCommandLine("record session", true);
    EXPECT_TRUE(ConsoleShows("A demo records the single-player match: disconnect first"));
    ExecuteCommandLine("playdemo session; timedemo session", true);
    EXPECT_TRUE(ConsoleShows("A demo cannot play during a network game: disconnect first"));
    EXPECT_FALSE(DemoRecording());
    EXPECT_FALSE(DemoPlaying());

    ExecuteCommandLine("disconnect", true);
    EXPECT_EQ(PlayerNames[0], "Yan");
    EXPECT_EQ(Players[0].forwardSpeed, 900);
    EXPECT_EQ(Players[0].sideSpeed, 100);
    ExecuteCommandLine("name", true);
    ExecuteCommandLine("name Alone", true);
    EXPECT_EQ(PlayerNames[0], "Alone") << "the single-player name command again";
}

// Joining a network game ends the recording of the single-player match, as playing a demo does.
TEST_F(NetGameTest, ConnectingEndsTheRecording)
{
    ExecuteCommandLine("record before", true);
    ASSERT_TRUE(DemoRecording());
    ExecuteCommandLine("connect " + TestServerTarget(server), true);
    EXPECT_FALSE(DemoRecording());
    EXPECT_TRUE(ConsoleShows("Demo before recorded: 0.00 seconds")) << ConsoleLines().back();
    ASSERT_TRUE(FramesUntil([&] { return GameSession().client.predicting; }));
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
