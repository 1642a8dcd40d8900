// The game's session against the server's match over loopback sockets, on the test's clock:
// each round moves it on by a millisecond, so a starved machine only makes the test slower.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "Zandor_demofmt.h"
#include "Zandor_net.h"
#include "Zandor_netdrive.h"
#include "Zandor_svgame.h"
#include "test_server.h"

namespace {

// Rounds of the test's clock; the wall-clock bound only stops a test that hangs.
constexpr net::Milliseconds RoundLimit = 60'000;
constexpr auto WallLimit = std::chrono::seconds(60);

// Given to NetRound as the source of input. Holding forward keeps the player moving, so prediction
// has something to get wrong.
InputStep_t Walking()
{
    InputStep_t step;
    step.held = ButtonMoveForward;
    return step;
}

bool HasLine(const NetSession_t& session, const std::string& line)
{
    return std::ranges::find(session.lines, line) != session.lines.end();
}

// For lines whose end the test cannot know beforehand, such as how long a silence lasted.
bool HasLineStarting(const NetSession_t& session, const std::string& start)
{
    return std::ranges::any_of(session.lines, [&](const std::string& line) { return line.starts_with(start); });
}

// The name a session's latest snapshot gives the slot; empty when it is not in play.
std::string NameSeen(const NetSession_t& session, int slot)
{
    // back() on an empty list is undefined, so the test for emptiness has to come first. The slot
    // must be a valid index.
    if (session.client.received.empty() || !session.client.received.back().players[slot].present)
        return "";
    return session.client.received.back().players[slot].name;
}

// Both sessions share one server and one clock, now, which moves only in RunUntil. A test connects
// the sessions it needs; the others stay idle.
class SessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(StartTestServer(server, error)) << error;
    }
    void TearDown() override
    {
        // The sessions disconnect while the server is still open. This also runs on sessions that
        // were never connected or have already ended.
        for (NetSession_t* session : {&a, &b})
            NetDisconnect(*session, "Disconnected", now);
        StopTestServer(server);
    }

    // Rounds of the server and both sessions until done holds; false when the rounds run out.
    bool RunUntil(const std::function<bool()>& done, net::Milliseconds limit = RoundLimit)
    {
        const auto wallEnd = std::chrono::steady_clock::now() + WallLimit;
        for (net::Milliseconds round = 0; round < limit && std::chrono::steady_clock::now() < wallEnd; ++round) {
            // Checked before the round, so a condition that already holds costs no time on the
            // test's clock. The check after the loop covers what the last round brought.
            if (done())
                return true;
            now += 1;
            // The server goes first, so what a client sends in one round is read in the next at
            // the earliest, while the server's answer can reach the client within the same round.
            ServeRound(server, now);
            NetRound(a, now, Walking);
            NetRound(b, now, Walking);
        }
        return done();
    }

    TestServer_t server;
    NetSession_t a, b;
    net::Milliseconds now = 1000;
};

TEST_F(SessionTest, TwoClientsSeeEachOtherChatAndLeaveABotBehind)
{
    ASSERT_TRUE(NetConnect(a, TestServerTarget(server), "Anna", now));
    ASSERT_TRUE(NetConnect(b, TestServerTarget(server), "Boris", now));
    // Told by NetConnect itself: no round has run yet.
    EXPECT_TRUE(HasLine(a, "Connecting to " + TestServerTarget(server) + "..."));
    ASSERT_TRUE(RunUntil([&] { return a.phase == NetPhase::Connected && b.phase == NetPhase::Connected; }));
    const int slotA = a.client.slot, slotB = b.client.slot;
    EXPECT_NE(slotA, slotB);
    EXPECT_TRUE(HasLine(a, "Connected to " + TestServerTarget(server) + " in slot " + std::to_string(slotA)));
    // Being connected is not enough: names come with the snapshots, so each side needs one that
    // shows the other player.
    ASSERT_TRUE(RunUntil([&] { return NameSeen(a, slotB) == "Boris" && NameSeen(b, slotA) == "Anna"; }));
    EXPECT_TRUE(HasLine(a, "Boris joined"));

    // Each predicts its own player and draws the other where the snapshots put it.
    const DrawnPlayer_t other = ClDrawnPlayer(a.client, slotB, now);
    EXPECT_TRUE(other.present);
    const PlayerSlot seen = PlayerOf(a.client.received.back().players[slotB], false);
    // The drawn position lags behind the latest snapshot, so the two agree only within what a
    // player moves in that time.
    EXPECT_NEAR(other.x, seen.x, 5);
    EXPECT_NEAR(other.y, seen.y, 5);

    ASSERT_EQ(NetSay(a, "hello there", now), ChatVerdict::Sent);
    ASSERT_TRUE(RunUntil([&] { return !b.chat.empty(); }));
    EXPECT_EQ(b.chat.back(), "Anna: hello there");
    EXPECT_TRUE(HasLine(b, "Anna: hello there"));

    NetDisconnect(a, "Disconnected", now);
    // The leaving side is idle at once, without a round; the other side hears of it only after the
    // server has run.
    EXPECT_EQ(a.phase, NetPhase::Idle);
    EXPECT_TRUE(HasLine(a, "Disconnected"));
    ASSERT_TRUE(RunUntil([&] { return HasLine(b, "Anna left"); }));
    // The line and the snapshot are waited for separately. An empty name would also end this wait,
    // which is why the next check asks for a name.
    ASSERT_TRUE(RunUntil([&] { return NameSeen(b, slotA) != "Anna"; }));
    EXPECT_FALSE(NameSeen(b, slotA).empty()) << "the slot goes back to a bot";
    EXPECT_TRUE(PlayerOf(b.client.received.back().players[slotA], false).isBot);
}

TEST_F(SessionTest, TheClientKeepsUpWithItsOwnPlayerAndCountsItsBytes)
{
    ASSERT_TRUE(NetConnect(a, TestServerTarget(server), "Anna", now));
    // Later waits and checks call back() on the received snapshots, so there must be some first.
    ASSERT_TRUE(RunUntil([&] { return a.client.received.size() >= 2; }));
    const uint32_t from = a.client.received.back().step;
    // The match steps every 10 ms, so 300 steps are about 3000 rounds: from step 120, say, the
    // wait ends at step 420 or later.
    ASSERT_TRUE(RunUntil([&] { return a.client.received.back().step >= from + 300; }));
    const ClStats_t& stats = a.client.stats;
    // max_element of an empty range gives its end, which must not be dereferenced.
    ASSERT_FALSE(stats.predictedErrors.empty());
    EXPECT_LT(*std::ranges::max_element(stats.predictedErrors), 0.5f) << "a loss-free link predicts the walk";
    EXPECT_EQ(stats.checksumMismatches, 0);
    EXPECT_EQ(stats.malformed, 0);
    EXPECT_GT(stats.datagramsUp, 0u);
    // Each datagram counts its headers and at least one byte of its own, so ten datagrams come to
    // at least ten times that sum.
    EXPECT_GE(stats.bytesUp, stats.datagramsUp * (DatagramHeaderBytes + 1));
    EXPECT_GE(stats.bytesDown, stats.datagramsDown * (DatagramHeaderBytes + 1));
    const NetStatus_t status = NetStatusOf(a, now);
    EXPECT_EQ(status.lossDown, 0);
    EXPECT_LT(status.pingMs, 100);
    EXPECT_GT(status.bytesDownPerSecond, 0);
}

TEST_F(SessionTest, TheFakeLinkDelaysAndLosesTheSessionsOwnPackets)
{
    SetNetFakes(a, {100, 0, 0});
    const net::Milliseconds start = now;
    ASSERT_TRUE(NetConnect(a, TestServerTarget(server), "Anna", now));
    ASSERT_TRUE(RunUntil([&] { return a.phase == NetPhase::Connected; }));
    // HELLO, CHALLENGE, CONNECT and ACCEPT each wait 100 ms on the way.
    EXPECT_GE(now - start, 400);
    ASSERT_TRUE(RunUntil([&] { return a.pingMs > 0; }));
    // A ping crosses the delayed link twice, 100 ms each way.
    EXPECT_GE(a.pingMs, 200);

    // The last figure is a loss in percent, so nothing of this session's gets through.
    SetNetFakes(b, {0, 0, 100});
    // Connecting still succeeds here: that no answer comes is known only later, when the session
    // gives up and turns idle.
    ASSERT_TRUE(NetConnect(b, TestServerTarget(server), "Boris", now));
    ASSERT_TRUE(RunUntil([&] { return b.phase == NetPhase::Idle; }));
    EXPECT_TRUE(HasLine(b, "Cannot connect: no answer from the server"));
}

TEST_F(SessionTest, TheEndsOfASessionAreTold)
{
    // The fillers join the match directly, without sockets, so the refusal comes from a full match
    // and not from the number of connections.
    const std::vector<int> fillers = FillTestMatch();
    ASSERT_TRUE(NetConnect(a, TestServerTarget(server), "Anna", now));
    ASSERT_TRUE(RunUntil([&] { return a.phase == NetPhase::Idle; }));
    EXPECT_TRUE(HasLine(a, "Refused: Server is full"));

    for (const int slot : fillers)
        LeaveGame(slot);
    // The same session connects again straight after its refusal, with no disconnect between.
    ASSERT_TRUE(NetConnect(a, TestServerTarget(server), "Anna", now));
    ASSERT_TRUE(RunUntil([&] { return a.phase == NetPhase::Connected; }));
    // The server's socket stays open and no farewell is sent, so the client can learn of the end
    // only from the silence.
    server.silent = true;
    const net::Milliseconds silentFrom = now;
    ASSERT_TRUE(RunUntil([&] { return a.phase == NetPhase::Idle; }));
    // The client counts from the last packet it took, which came somewhat before the server fell
    // silent; the 100 ms allow for that.
    EXPECT_GE(now - silentFrom, net::SilenceTimeout - 100);
    EXPECT_TRUE(HasLineStarting(a, "Disconnected: no packet for"));
    ASSERT_FALSE(a.events.empty());
    EXPECT_EQ(a.events.back().text, a.lines.back());
}

TEST(SessionAddressTest, BadAddressesAreToldAndOpenNothing)
{
    // A port above 65535, one that is no number and an empty one. In the last line the second
    // colon belongs to the message, not the address.
    const struct {
        const char* target;
        const char* start;
    } cases[] = {
        {"127.0.0.1:99999", "Cannot connect to 127.0.0.1:99999: "},
        {"127.0.0.1:port", "Cannot connect to 127.0.0.1:port: "},
        {"127.0.0.1:", "Cannot connect to 127.0.0.1:: "},
    };
    for (const auto& c : cases) {
        NetSession_t session;
        EXPECT_FALSE(NetConnect(session, c.target, "Anna", 0)) << c.target;
        EXPECT_EQ(session.phase, NetPhase::Idle) << c.target;
        EXPECT_EQ(session.socket.handle, -1) << c.target;
        // One line only: a bad address is told without a "Connecting to" line before it.
        ASSERT_EQ(session.lines.size(), 1u) << c.target;
        EXPECT_TRUE(session.lines[0].starts_with(c.start)) << session.lines[0];
    }
}

TEST(SessionAddressTest, AnAddressWithoutAPortTakesTheServersOwn)
{
    NetSession_t session;
    // No server is started for this test. Connecting only opens the socket and begins asking, so
    // it succeeds without an answer.
    ASSERT_TRUE(NetConnect(session, "127.0.0.1", "Anna", 0));
    EXPECT_EQ(session.server, (plat::NetAddress_t{plat::LoopbackHost, net::DefaultPort}));
    NetDisconnect(session, "Disconnected", 0);
    EXPECT_EQ(session.socket.handle, -1);
}

}  // namespace
