// The game as a server: host runs the dedicated server's units in the game's frame, the
// game's own player joins it over loopback in its single-player slot, and a client made of
// the real client code joins beside it. The frames run on a clock of the test's own, a
// hundredth of a second each, so that a slow or stopped machine changes nothing they see.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_island.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_net.h"
#include "Zandor_netgame.h"
#include "Zandor_nethost.h"
#include "Zandor_state.h"
#include "Zandor_svgame.h"
#include "application.h"
#include "gl_support.h"
#include "test_server.h"
#include "test_support.h"

namespace {

constexpr int MaxFrames = 3000;  // thirty seconds of the test's clock
constexpr auto WallLimit = std::chrono::seconds(60);
constexpr uint32_t SingleSeed = 77;
constexpr int HostFrags = 4;
// Where connect goes when it only has to leave: a loopback port nobody serves.
constexpr plat::NetAddress_t Nowhere = {plat::LoopbackHost, 9};

InputStep_t Standing()
{
    return {};
}

size_t TimesShown(const std::string& message)
{
    std::string text;
    for (const std::string& line : ConsoleLines())
        text += line;
    size_t count = 0;
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
        count += 1;
    return count;
}

bool SessionSaid(const NetSession_t& session, const std::string& line)
{
    return std::ranges::find(session.lines, line) != session.lines.end();
}

class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gl.OpenWithBots(3); }
    static void TearDownTestSuite() { gl.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(gl.ready);
        ResetGameState();
        DataDir = gl.dataDir;
        RealFrameTime = 0.01f;
        MatchSeed = SingleSeed;
        SeedRandom(MatchSeed);
        GenerateMap();
        PlayerCount = 3;
        PlayerNames[0] = "Player 1";
        PlayerNames[1] = "Bot1";
        PlayerNames[2] = "Bot2";
        for (int p = 0; p < PlayerCount; ++p) {
            Players[p].isBot = p > 0;
            Respawn(p);
        }
        Players[0].frags = HostFrags;
        singleIsland = WorldChecksum();
        singleMatch = SimulationChecksum();
    }
    void TearDown() override
    {
        StopHosting();
        if (NetPlaying())
            EndGameSession("Disconnected");
        NetDisconnect(other, "Disconnected", Now());
        StopTestServer(elsewhere);
    }

    net::Milliseconds Now() const { return static_cast<net::Milliseconds>(std::floor(clock * 1000)); }

    // Frames of the game's network share, the other client's round after each, until done
    // holds; at most MaxFrames of them, and never beyond the wall clock's limit.
    bool FramesUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + WallLimit;
        for (int frame = 0; frame < MaxFrames && std::chrono::steady_clock::now() < end; ++frame) {
            clock += 0.01;
            if (elsewhere.net.socket.handle != -1)
                ServeRound(elsewhere, Now());
            if (Hosting())
                RunHostFrame(clock);
            else if (NetPlaying())
                RunNetFrame(clock);
            NetRound(other, Now(), Standing);
            if (done())
                return true;
        }
        return false;
    }

    // Hosts on a free port and waits until the game plays in its server's match.
    void Host()
    {
        ExecuteCommandLine("host 0", true);
        ASSERT_TRUE(Hosting());
        ASSERT_TRUE(FramesUntil([] { return GameSession().client.predicting; }));
    }

    std::string HostTarget() const { return "127.0.0.1:" + std::to_string(HostedPort()); }

    void Join(NetSession_t& session, const std::string& name)
    {
        ASSERT_TRUE(NetConnect(session, HostTarget(), name, Now()));
        ASSERT_TRUE(FramesUntil([&] { return session.client.predicting && PlayerNames[session.client.slot] == name; }));
    }

    static inline GlSession gl;
    double clock = plat::AppClockSeconds();
    NetSession_t other;
    TestServer_t elsewhere;  // a server to connect to, where a test starts it
    uint32_t singleIsland = 0, singleMatch = 0;
};

TEST_F(HostTest, TheMatchGoesOnAsTheServersWithTheHostInItsSlot)
{
    ASSERT_NO_FATAL_FAILURE(Host());
    EXPECT_TRUE(ConsoleShows("Hosting on port " + std::to_string(HostedPort())));
    EXPECT_EQ(GameSession().client.slot, 0);
    EXPECT_EQ(GameSession().client.accept.seed, SingleSeed);
    EXPECT_EQ(LocalPlayer, 0);
    ASSERT_NO_FATAL_FAILURE(Join(other, "Boris"));

    EXPECT_EQ(other.client.accept.seed, SingleSeed) << "the single-player island";
    EXPECT_EQ(other.client.slot, 3) << "the next free slot: the host and the bots keep theirs";
    const Snapshot_t& seen = other.client.received.back();
    EXPECT_EQ(seen.players[0].name, "Player 1");
    EXPECT_EQ(seen.players[0].frags, HostFrags);
    EXPECT_EQ(seen.players[1].name, "Bot1");
    EXPECT_EQ(seen.players[2].name, "Bot2");
    EXPECT_TRUE(ClDrawnPlayer(other.client, 0, Now()).present);

    // The host's shots are the server's rockets, there for the others to be hit by.
    ExecuteCommandLine("+attack", true);
    const bool fired = FramesUntil([&] {
        const std::vector<SnapRocket_t>& rockets = other.client.received.back().rockets;
        return std::ranges::any_of(rockets, [](const SnapRocket_t& rocket) { return rocket.owner == 0; });
    });
    ExecuteCommandLine("-attack", true);
    EXPECT_TRUE(fired);
}

TEST_F(HostTest, ChatGoesBothWaysAndTheHostSeesEachLineOnce)
{
    ASSERT_NO_FATAL_FAILURE(Host());
    ASSERT_NO_FATAL_FAILURE(Join(other, "Boris"));
    EXPECT_TRUE(SessionSaid(other, "Boris joined"));

    ExecuteCommandLine("say hello everyone", true);
    EXPECT_TRUE(FramesUntil([&] { return SessionSaid(other, "Player 1: hello everyone"); }));
    ASSERT_EQ(NetSay(other, "hi host", Now()), ChatVerdict::Sent);
    ASSERT_TRUE(FramesUntil([&] { return ConsoleShows("Boris: hi host"); }));
    // The game's session runs before the other client in a frame: by the time the other has
    // the line, a copy sent to the game's session would have come too.
    ASSERT_TRUE(FramesUntil([&] { return SessionSaid(other, "Boris: hi host"); }));
    EXPECT_EQ(TimesShown("Boris: hi host"), 1u);
    EXPECT_EQ(TimesShown("Player 1: hello everyone"), 1u);
}

TEST_F(HostTest, TheConsoleTakesTheServersCommandsWhileHosting)
{
    ExecuteCommandLine("kick 1", true);
    EXPECT_TRUE(ConsoleShows("Not hosting"));
    ExecuteCommandLine("status", true);
    EXPECT_TRUE(ConsoleShows("Not connected")) << "the network game's status";

    ASSERT_NO_FATAL_FAILURE(Host());
    ASSERT_NO_FATAL_FAILURE(Join(other, "Boris"));
    ExecuteCommandLine("status", true);
    EXPECT_TRUE(ConsoleShows("2 human(s), 2 bot(s), 12 free; 0 command(s) from clients refused"));
    EXPECT_TRUE(ConsoleShows("127.0.0.1:" + std::to_string(plat::BoundAddress(other.socket).port)));

    ExecuteCommandLine("sv_snaprate 20", true);
    EXPECT_TRUE(ConsoleShows("sv_snaprate is 20"));
    EXPECT_EQ(GameSnapshotRate(), 20);
    ExecuteCommandLine("sv_bots 3", true);
    EXPECT_TRUE(ConsoleShows("sv_bots is 3: 3 playing"));
    EXPECT_TRUE(GameSlotStatus(4).bot);
    EXPECT_TRUE(FramesUntil([] { return PlayerCount == 5 && PlayerNames[4] == "Bot1"; })) << "the new bot in the host's view";

    ExecuteCommandLine("kick 3", true);
    EXPECT_TRUE(FramesUntil([&] { return other.phase == NetPhase::Idle; }));
    EXPECT_TRUE(SessionSaid(other, "Disconnected by the server: Kicked by the server"));
    EXPECT_EQ(TimesShown("Boris was kicked"), 1u);
    EXPECT_TRUE(Hosting());
}

// A full server: the one who joins takes the highest bot's slot, which a bot takes back.
TEST_F(HostTest, AClientLeavingGivesItsSlotBackToABot)
{
    ASSERT_NO_FATAL_FAILURE(Host());
    ExecuteCommandLine("sv_bots 15", true);
    ASSERT_NO_FATAL_FAILURE(Join(other, "Boris"));
    const int slot = other.client.slot;
    ASSERT_EQ(slot, 15);
    ASSERT_FALSE(GameSlotStatus(slot).bot);

    NetDisconnect(other, "Disconnected", Now());
    ASSERT_TRUE(FramesUntil([&] { return GameSlotStatus(slot).bot && PlayerNames[slot] == GameSlotStatus(slot).name; }));
    EXPECT_NE(PlayerNames[slot], "Boris");
    EXPECT_TRUE(ConsoleShows("Boris left: Disconnected"));
    EXPECT_EQ(PlayerCount, 16);
    EXPECT_TRUE(Hosting());
    EXPECT_EQ(LocalPlayer, 0);
}

// Each command that ends hosting tells the clients the server quit.
struct EndingCase {
    const char* name;
    const char* command;
    bool hostingAfter;    // host again hosts anew
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostEndingTest : public HostTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(HostEndingTest, EndsHostingAndTellsTheClients)
{
    ASSERT_NO_FATAL_FAILURE(Host());
    ASSERT_NO_FATAL_FAILURE(Join(other, "Boris"));
    const uint32_t steps = GameStep();
    ASSERT_TRUE(FramesUntil([&] { return GameStep() > steps + 50; })) << "the server's match has moved on";

    ExecuteCommandLine(GetParam().command, true);
    EXPECT_TRUE(ConsoleShows("Stopped hosting"));
    EXPECT_EQ(Hosting(), GetParam().hostingAfter);
    ASSERT_TRUE(FramesUntil([&] { return other.phase == NetPhase::Idle; }));
    EXPECT_TRUE(SessionSaid(other, "Disconnected by the server: Server quit"));
    if (std::string(GetParam().command).starts_with("connect")) {
        EXPECT_EQ(GameSession().server, Nowhere);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, HostEndingTest,
                         ::testing::Values(EndingCase{"Disconnect", "disconnect", false},
                                           EndingCase{"HostAgain", "host 0", true},
                                           EndingCase{"Connect", "connect 127.0.0.1:9", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, DisconnectBringsTheSinglePlayerMatchBackAsItWasLeft)
{
    ASSERT_NO_FATAL_FAILURE(Host());
    const uint32_t steps = GameStep();
    ASSERT_TRUE(FramesUntil([&] { return GameStep() > steps + 50; }));
    EXPECT_NE(SimulationChecksum(), singleMatch) << "the server's match is drawn";

    ExecuteCommandLine("disconnect", true);
    EXPECT_FALSE(Hosting());
    EXPECT_FALSE(NetPlaying());
    EXPECT_EQ(LocalPlayer, 0);
    EXPECT_EQ(WorldChecksum(), singleIsland);
    EXPECT_EQ(SimulationChecksum(), singleMatch);
    ExecuteCommandLine("disconnect", true);
    EXPECT_TRUE(ConsoleShows("Not connected"));
}

// A port that cannot be had says why and changes nothing, not even a network game that runs.
struct RefusalCase {
    const char* name;
    const char* argument;  // "taken": a port another socket holds
    const char* message;   // "taken": "Cannot host on port P: "
    bool inSession;        // connected to another server first
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostRefusalTest : public HostTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HostRefusalTest, SaysWhyAndLeavesTheGameAsItWas)
{
    plat::NetSocket_t blocker;
    std::string error;
    ASSERT_TRUE(plat::OpenDatagramSocket({0, 0}, blocker, error)) << error;
    const std::string taken = std::to_string(plat::BoundAddress(blocker).port);
    if (GetParam().inSession) {
        ASSERT_TRUE(StartTestServer(elsewhere, error)) << error;
        ExecuteCommandLine("connect " + TestServerTarget(elsewhere), true);
        ASSERT_TRUE(FramesUntil([] { return GameSession().client.predicting; }));
    }
    const uint32_t shown = SimulationChecksum();
    const std::string argument = GetParam().argument == std::string("taken") ? taken : GetParam().argument;
    const std::string message = GetParam().message == std::string("taken")
                                    ? "Cannot host on port " + taken + ": "
                                    : std::string(GetParam().message);

    ExecuteCommandLine("host " + argument, true);
    plat::CloseDatagramSocket(blocker);
    EXPECT_TRUE(ConsoleShows(message)) << message;
    EXPECT_FALSE(Hosting());
    EXPECT_EQ(NetPlaying(), GetParam().inSession);
    EXPECT_EQ(SimulationChecksum(), shown);
    if (GetParam().inSession) {
        EXPECT_EQ(GameSession().server, elsewhere.address);
    } else {
        EXPECT_EQ(SimulationChecksum(), singleMatch);
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, HostRefusalTest,
                         ::testing::Values(RefusalCase{"Taken", "taken", "taken", false},
                                           RefusalCase{"TakenInASession", "taken", "taken", true},
                                           RefusalCase{"TooLarge", "65536", "The port must be between [0; 65535]", false},
                                           RefusalCase{"NotANumber", "26a", "The port must be between [0; 65535]", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
