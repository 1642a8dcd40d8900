// The game's network session against the dedicated server's own units over loopback, on
// the test's clock: a new name goes to the server, which renames the player for everyone;
// the session keeps to the pace at which the server takes names and chat lines; and the
// walking speeds the inputs carry are the ones the server walks the player at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "Zandor_net.h"
#include "Zandor_svgame.h"
#include "server_fixture.h"

namespace servertest {
namespace {

constexpr net::Milliseconds RoundLimit = 20000;  // rounds of a millisecond
constexpr auto WallLimit = std::chrono::seconds(30);

class ServerSession : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        StartMatch(3);
        ASSERT_TRUE(NetConnect(session, plat::AddressText(plat::BoundAddress(server.socket)), "Anna", now));
        ASSERT_TRUE(RunUntil([&] { return !session.client.received.empty(); }));
        slot = session.client.slot;
    }
    void TearDown() override
    {
        NetDisconnect(session, "Disconnected", now);
        ServerTest::TearDown();
    }

    // Rounds of a millisecond: the server takes what came and runs a step every 10 ms with
    // its snapshots, as its program does; the session runs its round with input.
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto wallEnd = std::chrono::steady_clock::now() + WallLimit;
        for (net::Milliseconds round = 0; round < RoundLimit && std::chrono::steady_clock::now() < wallEnd; ++round) {
            if (done())
                return true;
            now += 1;
            DrainServerSocket(server, now);
            if (now % 10 == 0) {
                RunGameStep();
                SendSnapshots(server, now);
            }
            NetRound(session, now, [&] { return input; });
        }
        return done();
    }
    bool SessionSaid(const std::string& line) const
    {
        return std::ranges::find(session.lines, line) != session.lines.end();
    }
    std::string NameInSnapshots() const { return session.client.received.back().players[slot].name; }

    NetSession_t session;
    InputStep_t input;
    net::Milliseconds now = 1000;
    int slot = 0;
};

TEST_F(ServerSession, ANewNameGoesToTheServerWhichRenamesThePlayerForEveryone)
{
    ASSERT_EQ(NameInSnapshots(), "Anna");
    ASSERT_EQ(NetRename(session, "Zed", now), ChatVerdict::Sent);
    EXPECT_EQ(session.name, "Zed");
    ASSERT_TRUE(RunUntil([&] { return SessionSaid("Anna is now Zed") && NameInSnapshots() == "Zed"; }));
    EXPECT_TRUE(PrintedLine("Anna is now Zed"));
    EXPECT_EQ(GameSlotStatus(slot).name, "Zed");
}

// Two at once, then one a second: what the session lets go is what the server takes.
TEST_F(ServerSession, TheSessionKeepsToThePaceTheServerTakesNamesAndChatAt)
{
    ASSERT_EQ(NetSay(session, "hello", now), ChatVerdict::Sent);
    ASSERT_EQ(NetRename(session, "Bob", now), ChatVerdict::Sent);
    EXPECT_EQ(NetRename(session, "Cat", now), ChatVerdict::TooSoon);
    EXPECT_EQ(NetSay(session, "again", now), ChatVerdict::TooSoon);
    EXPECT_EQ(session.name, "Bob") << "a name refused is not the session's";
    const net::Milliseconds sent = now;
    ASSERT_TRUE(RunUntil([&] { return SessionSaid("Anna is now Bob"); }));
    EXPECT_TRUE(SessionSaid("Anna: hello"));
    ASSERT_TRUE(RunUntil([&] { return now >= sent + ChatInterval; }));
    ASSERT_EQ(NetRename(session, "Cat", now), ChatVerdict::Sent);
    ASSERT_TRUE(RunUntil([&] { return SessionSaid("Bob is now Cat") && NameInSnapshots() == "Cat"; }));
    EXPECT_EQ(server.clients[slot].refusedCommands, 0u);
}

// The server does not know the player's settings but by the inputs: the speeds they carry
// are the slot's, so that the prediction walks as the server does.
TEST_F(ServerSession, TheServerWalksThePlayerAtTheSpeedsItsInputsCarry)
{
    input.held = ButtonMoveForward | ButtonMoveLeft;
    input.speeds = {900, 100};
    const auto own = [&] { return PlayerOf(session.client.received.back().players[slot], true); };
    ASSERT_TRUE(RunUntil([&] { return own().forwardSpeed == 900 && own().sideSpeed == 100; }));
    const size_t before = session.client.stats.predictedErrors.size();
    const uint32_t from = session.client.received.back().step;
    ASSERT_TRUE(RunUntil([&] { return session.client.received.back().step >= from + 200; }));
    const std::vector<float>& errors = session.client.stats.predictedErrors;
    ASSERT_GT(errors.size(), before + 50);
    EXPECT_LT(*std::max_element(errors.begin() + static_cast<ptrdiff_t>(before), errors.end()), 0.01f)
        << "the prediction walks at the server's speeds";
}

}  // namespace
}  // namespace servertest
