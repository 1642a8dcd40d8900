// A connection's packets, acknowledgements and reliable commands, on a virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/byte_stream.h"
#include "net/connection.h"
#include "net/link_model.h"
#include "net_test_support.h"

namespace {

using net::Arrival_t;
using net::Connection_t;
using net::PacketVerdict;
using nettest::Side_t;

// Drives pairs of connections that share this token: SendCommand queues a reliable command,
// BuildPacket sends what is waiting beside a message, and ReceivePacket judges the bytes and fills
// an Arrival_t. A command stays queued at its sender until a packet from the other side
// acknowledges it, so most tests need traffic both ways. Time is a plain number of milliseconds
// passed in by the test. The first tests hand packets over directly, one by one; the
// ReliableCommands tests run both sides through modelled links with ExchangeFor.
constexpr uint32_t Token = 0x0badcafe;

TEST(Connection, APacketBringsItsCommandsAndMessageAndAcknowledgesWhatArrived)
{
    Connection_t client = net::OpenConnection(Token, 0), server = net::OpenConnection(Token, 0);
    ASSERT_TRUE(net::SendCommand(client, "say hello"));
    const std::vector<uint8_t> inputs = {9, 8, 7};
    // Kept beyond its first delivery, because the end of the test sends these same bytes again.
    const std::vector<uint8_t> first = net::BuildPacket(client, inputs);
    Arrival_t arrival;
    ASSERT_EQ(net::ReceivePacket(server, first, 1000, arrival), PacketVerdict::Taken);
    EXPECT_EQ(arrival.commands, std::vector<std::string>{"say hello"});
    EXPECT_EQ(std::vector<uint8_t>(arrival.message.begin(), arrival.message.end()), inputs);
    EXPECT_EQ(server.lastHeard, 1000);

    // The server's answer acknowledges packet 1 and command 1: the client stops sending it.
    ASSERT_EQ(net::ReceivePacket(client, net::BuildPacket(server, {}), 1010, arrival), PacketVerdict::Taken);
    // ReceivePacket has refilled arrival, so this is now the header of the server's answer, no
    // longer that of the client's packet.
    EXPECT_TRUE(net::Acknowledges(arrival.header, 1));
    EXPECT_TRUE(client.commands.unacknowledged.empty());
    // The same command arriving again is not delivered again.
    ASSERT_EQ(net::ReceivePacket(server, first, 1020, arrival), PacketVerdict::Repeated);
}

TEST(Connection, PacketsThatAreNotThePeersChangeNothing)
{
    Connection_t server = net::OpenConnection(Token, 0), client = net::OpenConnection(Token, 0);
    net::SendCommand(server, "print welcome");
    net::SendCommand(client, "name Ranger");
    Arrival_t arrival;
    // Gives the server a state worth protecting: it has taken packet 1 and command 1 and last
    // heard from its peer at time 5. The variants below are copied from the client after this
    // point, so each differs from the true peer in one respect only.
    ASSERT_EQ(net::ReceivePacket(server, net::BuildPacket(client, {}), 5, arrival), PacketVerdict::Taken);

    Connection_t stranger = net::OpenConnection(Token ^ 1, 0);
    Connection_t ahead = client;
    ahead.lastSent = 90000;  // a sequence far past anything the client sent
    Connection_t acksTooMuch = client;
    // The server has built no packet yet, so any acknowledged sequence above 0 is beyond what it
    // sent.
    acksTooMuch.received.latest = 50;  // acknowledges server packets never sent
    Connection_t commandsAckedTooFar = client;
    // The server has queued a single command, so it cannot have had 7 delivered.
    commandsAckedTooFar.commands.delivered = 7;
    Connection_t gap = client;
    // The server has had command 1 and is due command 2. Taking commands from beyond 5 would lose
    // those between without notice.
    gap.commands.acknowledged = 5;  // its commands start past the next one due
    Connection_t replay = client;
    // A packet takes the sequence after lastSent, so going back to 0 gives 1, which the server has
    // already marked.
    replay.lastSent = 0;  // sends sequence 1 again
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        PacketVerdict verdict;
    } cases[] = {
        {"a wrong token", net::BuildPacket(stranger, {}), PacketVerdict::WrongToken},
        {"a DISCONNECT with a wrong token", net::BuildDisconnect(stranger, "bye"), PacketVerdict::WrongToken},
        {"a sequence too far ahead", net::BuildPacket(ahead, {}), PacketVerdict::Malformed},
        {"acknowledging packets never sent", net::BuildPacket(acksTooMuch, {}), PacketVerdict::Malformed},
        {"acknowledging commands never sent", net::BuildPacket(commandsAckedTooFar, {}), PacketVerdict::Malformed},
        {"commands past a gap", net::BuildPacket(gap, {}), PacketVerdict::Malformed},
        {"a repeated sequence", net::BuildPacket(replay, {}), PacketVerdict::Repeated},
        {"short", {static_cast<uint8_t>(net::PacketKind::Connected), 1, 2}, PacketVerdict::Malformed},
        {"garbage", std::vector<uint8_t>(40, 0xee), PacketVerdict::Malformed},
    };
    for (const auto& c : cases) {
        // Copied anew for each case, so that a change is pinned on the packet that made it. The
        // time 9000 is far from the 5 of the last packet taken: a refused packet must not count as
        // a sign of life, or strangers could keep a dead connection open.
        const Connection_t before = server;
        EXPECT_EQ(net::ReceivePacket(server, c.bytes, 9000, arrival), c.verdict) << c.what;
        EXPECT_EQ(server, before) << c.what << " changed the connection";
    }
}

TEST(Connection, APacketTooOldForTheWindowIsDropped)
{
    Connection_t client = net::OpenConnection(Token, 0), server = net::OpenConnection(Token, 0);
    // This is sequence 1, held back. The loop uses up 2 to 41 without delivering them, and the
    // packet that does arrive is 42, which leaves 1 at 41 behind, outside the window of 32.
    const std::vector<uint8_t> old = net::BuildPacket(client, {});
    Arrival_t arrival;
    for (int i = 0; i < 40; ++i)
        net::BuildPacket(client, {});
    ASSERT_EQ(net::ReceivePacket(server, net::BuildPacket(client, {}), 0, arrival), PacketVerdict::Taken);
    const Connection_t before = server;
    EXPECT_EQ(net::ReceivePacket(server, old, 0, arrival), PacketVerdict::TooOld);
    EXPECT_EQ(server, before);
}

TEST(Connection, ADisconnectEndsItWithItsReason)
{
    Connection_t client = net::OpenConnection(Token, 0), server = net::OpenConnection(Token, 0);
    // The peer's token goes into it, as the test with a wrong token shows; the reason travels as
    // text and becomes the receiver's endReason.
    const std::vector<uint8_t> bye = net::BuildDisconnect(server, "kicked by the server");
    Arrival_t arrival;
    EXPECT_EQ(net::ReceivePacket(client, bye, 10, arrival), PacketVerdict::Disconnected);
    EXPECT_TRUE(client.ended);
    EXPECT_EQ(client.endReason, "kicked by the server");
    // A DISCONNECT cut short is no DISCONNECT.
    Connection_t other = net::OpenConnection(Token, 0);
    // Without its last byte the reason is shorter than it claims to be. A fresh connection is
    // used, since client has already ended.
    EXPECT_EQ(net::ReceivePacket(other, std::span(bye).first(bye.size() - 1), 10, arrival), PacketVerdict::Malformed);
    EXPECT_FALSE(other.ended);
}

TEST(Connection, TenSecondsOfSilenceEndIt)
{
    Connection_t server = net::OpenConnection(Token, 1000), client = net::OpenConnection(Token, 1000);
    Arrival_t arrival;
    // Moves the start of the silence from the opening at 1000 to 4000. If it were still counted
    // from 1000, the first check below would already end the connection.
    ASSERT_EQ(net::ReceivePacket(server, net::BuildPacket(client, {}), 4000, arrival), PacketVerdict::Taken);
    EXPECT_FALSE(net::CheckSilence(server, 4000 + net::SilenceTimeout - 1));
    EXPECT_FALSE(server.ended);
    // The limit is inclusive: one millisecond earlier the connection still stands, and at exactly
    // SilenceTimeout it ends.
    EXPECT_TRUE(net::CheckSilence(server, 4000 + net::SilenceTimeout));
    EXPECT_TRUE(server.ended);
    EXPECT_EQ(server.endReason, "no packet for 10 seconds");
}

TEST(Connection, TooManyCommandsWaitingEndIt)
{
    Connection_t connection = net::OpenConnection(Token, 0);
    EXPECT_FALSE(net::SendCommand(connection, std::string(net::MaxCommandBytes + 1, 'x')));
    EXPECT_FALSE(connection.ended) << "a command too long is refused, not a reason to end";
    // All the places can still be filled, so the refused command above did not use one up.
    for (size_t i = 0; i < net::MaxOutstandingCommands; ++i)
        ASSERT_TRUE(net::SendCommand(connection, "say " + std::to_string(i)));
    EXPECT_FALSE(connection.ended);
    // The queue is full and nothing has acknowledged any of it. The command is refused and the
    // connection ends with it, because dropping one silently would break the promise that each
    // arrives.
    EXPECT_FALSE(net::SendCommand(connection, "say one too many"));
    EXPECT_TRUE(connection.ended);
    EXPECT_EQ(connection.endReason, "more than 64 reliable commands unacknowledged");
}

TEST(Connection, CommandsThatDoNotFitBesideTheMessageWaitForTheNextPacket)
{
    Connection_t client = net::OpenConnection(Token, 0), server = net::OpenConnection(Token, 0);
    // Commands begin with 'a' to 'j', so the first letter is enough to check the order at the end.
    for (int i = 0; i < 10; ++i)
        net::SendCommand(client, std::string(250, static_cast<char>('a' + i)));
    const std::vector<uint8_t> snapshot(600, 1);
    Arrival_t arrival;
    std::vector<std::string> delivered;
    // Each command takes 251 bytes with its length, so two add 502 to the 600 of the message, and
    // a third would bring it to 1353 before the header. At two a packet, five packets carry all
    // ten; the bound of 10 stops the loop if commands get stuck.
    for (int packet = 0; packet < 10 && delivered.size() < 10; ++packet) {
        const std::vector<uint8_t> bytes = net::BuildPacket(client, snapshot);
        ASSERT_LE(bytes.size(), net::MaxPayloadBytes);
        ASSERT_EQ(net::ReceivePacket(server, bytes, packet, arrival), PacketVerdict::Taken);
        EXPECT_LE(arrival.commands.size(), 2u) << "two commands of 250 bytes fit beside 600";
        delivered.insert(delivered.end(), arrival.commands.begin(), arrival.commands.end());
        // The answer acknowledges the commands just taken. Without it the client would keep them
        // at the head of its queue and the later ones would not get their turn.
        ASSERT_EQ(net::ReceivePacket(client, net::BuildPacket(server, {}), packet, arrival), PacketVerdict::Taken);
    }
    ASSERT_EQ(delivered.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(delivered[i][0], 'a' + i);
}

// Both ways at once over a bad link: each side queues commands as it goes, sends 50
// packets a second, and must see every one of the other's once, in order.
TEST(ReliableCommands, ArriveOnceAndInOrderOverALossyReorderingLink)
{
    const net::LinkSettings_t bad = {80, 30, 0.20, 0.10, 60};
    net::Link_t up = net::MakeLink(bad, 11), down = net::MakeLink(bad, 12);
    Side_t client = {net::OpenConnection(Token, 0), nettest::ClientAddress, {}, 0};
    Side_t server = {net::OpenConnection(Token, 0), nettest::ServerAddress, {}, 0};
    std::vector<std::string> fromClient, fromServer;
    // 40 rounds of 3 make 120 commands each way, well over the 64 that may wait at once.
    // SendCommand therefore succeeds throughout only if acknowledgements keep coming back over the
    // bad link.
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 3; ++i) {
            fromClient.push_back("say client " + std::to_string(round) + "." + std::to_string(i));
            fromServer.push_back("print server " + std::to_string(round) + "." + std::to_string(i));
            ASSERT_TRUE(net::SendCommand(client.connection, fromClient.back()));
            ASSERT_TRUE(net::SendCommand(server.connection, fromServer.back()));
        }
        // Each round starts where the one before ended: round 0 covers 0 to 250, round 1 covers
        // 250 to 500, and the last ends at 10000.
        nettest::ExchangeFor(client, up, server, down, round * 250, 250, 20);
    }
    // Three more seconds without new commands let the last ones, and their acknowledgements, be
    // sent again until they get through.
    nettest::ExchangeFor(client, up, server, down, 10'000, 3000, 20);
    // Guards the test itself: over a link that lost next to nothing, the comparisons below would
    // prove little.
    EXPECT_GT(up.lost, up.sent / 10) << "the link lost what it was set to";
    // Comparing the whole lists covers a missing command, one delivered twice and two out of order
    // alike.
    EXPECT_EQ(server.delivered, fromClient);
    EXPECT_EQ(client.delivered, fromServer);
    EXPECT_TRUE(client.connection.commands.unacknowledged.empty());
    EXPECT_FALSE(client.connection.ended || server.connection.ended);
}

TEST(ReliableCommands, ResumeAfterAPartition)
{
    net::Link_t up = net::MakeLink({50, 10, 0.02, 0, 0}, 3), down = net::MakeLink({50, 10, 0.02, 0, 0}, 4);
    // Both directions are dead from 1000 for 3000 milliseconds, that is until 4000.
    net::CutLink(up, 1000, 3000);
    net::CutLink(down, 1000, 3000);
    Side_t client = {net::OpenConnection(Token, 0), nettest::ClientAddress, {}, 0};
    Side_t server = {net::OpenConnection(Token, 0), nettest::ServerAddress, {}, 0};
    nettest::ExchangeFor(client, up, server, down, 0, 1200, 20);
    // Queued at 1200, inside the cut, so its first sendings are lost and it has to wait in the
    // queue.
    net::SendCommand(client.connection, "say are you there");
    nettest::ExchangeFor(client, up, server, down, 1200, 2800, 20);
    EXPECT_TRUE(server.delivered.empty());
    // The links carry again from 4000. The command was never acknowledged, so the client is still
    // sending it and one second is enough for it to arrive, once.
    nettest::ExchangeFor(client, up, server, down, 4000, 1000, 20);
    EXPECT_EQ(server.delivered, std::vector<std::string>{"say are you there"});
    // About three seconds of silence stay below the timeout, so the same connection carries on
    // without being opened again.
    EXPECT_FALSE(net::CheckSilence(server.connection, 5000));
}

}  // namespace
