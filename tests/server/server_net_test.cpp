// The server's client table over a loopback socket, on the test's clock: the handshake's
// answers, slots, LAN queries, packets at the snapshot rate, silence, kicks and DISCONNECTs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Zandor_cl.h"
#include "Zandor_plr.h"
#include "Zandor_state.h"
#include "Zandor_sv.h"
#include "Zandor_svgame.h"
#include "Zandor_svnet.h"
#include "net/server_query.h"
#include "server_fixture.h"

namespace {

using net::HandshakeStage;
using servertest::ServerTest;
using servertest::TestClient_t;

TEST_F(ServerTest, EachClientIsAcceptedIntoASlotOfItsOwn)
{
    // Two bots fill slots 0 and 1, so the first person gets slot 2 and the next slot 3.
    StartMatch(2);
    TestClient_t& alpha = Connect("Alpha", 1000);
    TestClient_t& beta = Connect("Beta", 1000);
    // Checked first and fatally, because the fields of accept mean something only after an ACCEPT.
    // The reason shows why a refused client failed.
    ASSERT_EQ(alpha.handshake.stage, HandshakeStage::Accepted) << alpha.handshake.reason;
    ASSERT_EQ(beta.handshake.stage, HandshakeStage::Accepted) << beta.handshake.reason;
    EXPECT_EQ(alpha.handshake.accept.slot, 2) << "the bots hold 0 and 1";
    EXPECT_EQ(beta.handshake.accept.slot, 3);
    EXPECT_NE(alpha.handshake.accept.token, beta.handshake.accept.token);
    EXPECT_EQ(alpha.handshake.accept.seed, 1999u);
    EXPECT_EQ(alpha.handshake.accept.checksum, WorldChecksum());
    EXPECT_EQ(alpha.handshake.accept.snapshotRate, DefaultSnapRate);
    EXPECT_EQ(alpha.handshake.accept.inputRate, 50) << "input packets a second";
    EXPECT_EQ(GameSlotStatus(2).name, "Alpha");
    EXPECT_FALSE(GameSlotStatus(3).bot);
    // The client table is indexed by the match's slot number, so Beta's entry is 3 although Beta
    // is the second client.
    EXPECT_EQ(server.clients[3].address, beta.socket.address);
    EXPECT_TRUE(PrintedLine("Alpha connected from " + plat::AddressText(alpha.socket.address) + " to slot 2"));
}

// The ACCEPT may be lost: the client sends its CONNECT again and is told the same.
TEST_F(ServerTest, ARepeatedConnectGetsTheSameAcceptAndNoSecondSlot)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    ASSERT_EQ(alpha.handshake.stage, HandshakeStage::Accepted);
    // Builds the repeated CONNECT by hand: the stage is set past HELLO, and the cookie is made
    // with the server's own secret for the same address and time, so the server accepts it as its
    // own.
    net::ClientHandshake_t again = net::StartHandshake("1.2", "Alpha", 1000);
    again.stage = HandshakeStage::Connect;
    again.request.cookie = net::MakeCookie(server.secret, alpha.socket.address, 1000);
    ASSERT_TRUE(plat::SendDatagram(alpha.socket.socket, plat::BoundAddress(server.socket),
                                   net::HandshakePacketDue(again, 1000)));
    ServerTakes(1100);
    const std::vector<plat::Datagram_t> replies = nettest::ReceiveCount(alpha.socket.socket, 1);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(net::TakeHandshakeReply(again, replies[0].bytes, 1100));
    // An equal token shows that the existing connection was confirmed. A new token would cut off a
    // client that had already received the first ACCEPT.
    EXPECT_EQ(again.accept.token, alpha.handshake.accept.token);
    EXPECT_EQ(again.accept.slot, alpha.handshake.accept.slot);
    EXPECT_EQ(ConnectedClients(server), 1);
    EXPECT_EQ(GamePeople(), 1);
}

TEST_F(ServerTest, ConnectsThatCannotJoinAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        std::string version;
        void (*change)(net::ClientHandshake_t&);
        net::Milliseconds connectAt;
        std::string reason;
    };
    // Each row spoils one thing and leaves the rest valid, so the reason can come from that alone.
    // Flipping a single bit of the mac is enough for a bad cookie. In the last row HELLO goes at
    // 1000 and CONNECT one second after the cookie's lifetime has passed.
    const Case cases[] = {
        {"another game version", "1.1", nullptr, -1, "Wrong game version: this server runs 1.2"},
        {"a cookie not the server's", "1.2", [](net::ClientHandshake_t& h) { h.request.cookie.mac ^= 1; }, -1,
         "Bad challenge"},
        {"a cookie past its time", "1.2", nullptr, 1000 + net::CookieLifetime + 1000,
         "Challenge expired"},
    };
    for (const Case& c : cases) {
        TestClient_t& client = Connect("Zed", 1000, c.version, c.change, c.connectAt);
        EXPECT_EQ(client.handshake.stage, HandshakeStage::Refused) << c.what;
        EXPECT_EQ(client.handshake.reason, c.reason) << c.what;
    }
    // Refused clients must leave neither a table entry nor a player in the match behind.
    EXPECT_EQ(ConnectedClients(server), 0);
    EXPECT_EQ(GamePeople(), 0);
}

// Bots give their slots up to people; only sixteen people fill the server.
TEST_F(ServerTest, BotsMakeRoomForPeopleUntilSixteenPeopleFillTheServer)
{
    // Fifteen bots leave slot 15 free, so the first person displaces nobody. From the second on,
    // each person takes the highest bot's slot: 14, then 13, down to 0.
    StartMatch(15);
    TestClient_t& first = Connect("P0", 1000);
    EXPECT_EQ(first.handshake.accept.slot, 15) << "the one free slot";
    TestClient_t& second = Connect("P1", 1000);
    EXPECT_EQ(second.handshake.accept.slot, 14) << "the highest bot's";
    EXPECT_EQ(GameBots(), 14);
    // The number asked for stays 15 while people hold the slots. That is why a bot can come back
    // when one of them leaves.
    EXPECT_EQ(GameBotsWanted(), 15);
    for (int n = 2; n < ServerSlots; ++n)
        ASSERT_EQ(Connect(std::string("P").append(std::to_string(n)), 1000).handshake.stage, HandshakeStage::Accepted) << n;
    EXPECT_EQ(GameBots(), 0);
    TestClient_t& late = Connect("Late", 1000);
    EXPECT_EQ(late.handshake.stage, HandshakeStage::Refused);
    EXPECT_EQ(late.handshake.reason, "Server is full");

    // The second client speaks for slot 14. Its leaving brings the bots from 0 to 1, still below
    // the 15 wanted, so the slot is filled again at once.
    ASSERT_TRUE(plat::SendDatagram(second.socket.socket, plat::BoundAddress(server.socket),
                                   net::BuildDisconnect(second.connection, "bye")));
    ServerTakes(2000);
    EXPECT_TRUE(PrintedLine("P1 left: bye"));
    EXPECT_TRUE(GameSlotStatus(14).bot) << "a bot takes the slot again";
    EXPECT_FALSE(server.clients[14].active);
}

TEST_F(ServerTest, ALanQueryIsAnsweredWithNoMoreBytesThanItHad)
{
    StartMatch(3);
    Connect("Alpha", 1000);
    // The searcher has no connection and never shakes hands; a query is answered all the same.
    nettest::LoopbackSocket searcher;
    net::ServerSearch_t search = net::StartSearch(77, 1000);
    const std::vector<uint8_t> query = net::WriteQuery(search);
    ASSERT_TRUE(plat::SendDatagram(searcher.socket, plat::BoundAddress(server.socket), query));
    ServerTakes(1010);
    const std::vector<plat::Datagram_t> answers = nettest::ReceiveCount(searcher.socket, 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_LE(answers[0].bytes.size(), query.size());
    ASSERT_TRUE(net::TakeQueryAnswer(search, answers[0].from, answers[0].bytes, 1020));
    // One person and three bots leave 12 of the 16 slots free.
    EXPECT_EQ(search.found[0].info, (net::ServerInfo_t{"Test arena", 1, 3, 12}));
}

TEST_F(ServerTest, PacketsGoAtTheSnapshotRateAndCarryTheServersCommands)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    RunServerCommand(console, "say the lava rises");
    RunServerCommand(console, "sv_snaprate 20");
    // One second of match in steps of 10 ms. At 20 snapshots a second one falls due every fifth
    // step, so the 100 steps send 20 packets.
    for (net::Milliseconds now = 1000; now < 2000; now += 10) {
        RunGameStep();
        SendSnapshots(server, now);
    }
    std::vector<std::string> commands;
    const std::vector<net::PacketVerdict> verdicts = ClientReads(alpha, 20, &commands);
    EXPECT_EQ(verdicts, std::vector<net::PacketVerdict>(20, net::PacketVerdict::Taken));
    // Commands reach the client in the order they were queued, its own joining first. Each carries
    // a print prefix that the server's console line lacks.
    EXPECT_EQ(commands, (std::vector<std::string>{"print Alpha joined", "print Server: the lava rises"}));
    EXPECT_TRUE(PrintedLine("Server: the lava rises"));
    // ClientReads stops at the count it is given, so a surplus packet would go unnoticed without
    // this wait.
    EXPECT_FALSE(plat::WaitForDatagram(alpha.socket.socket, 50)) << "more than 20 packets in a second";
}

// A client's commands reach no console: say and name are told to everyone at the chat's
// pace, anything else is refused and counted.
TEST_F(ServerTest, AClientsSayAndNameGoToEveryoneAndOtherCommandsAreRefused)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    TestClient_t& beta = Connect("Beta", 1000);
    // They travel in one packet and are taken at the same moment. The first two use up the chat's
    // pace, so the third is dropped; the last three are no commands for a client.
    for (const char* command : {"say gl hf", "name Ranger Two", "say third too soon", "exec foo", "quit", "kick 1"})
        ASSERT_TRUE(net::SendCommand(alpha.connection, command));
    SendFrom(alpha, 1000);
    // A name with nothing in it changes nothing and is answered with the usage line. In the say
    // that follows, the escape byte arrives as a question mark.
    ASSERT_TRUE(net::SendCommand(beta.connection, "name "));
    ASSERT_TRUE(net::SendCommand(beta.connection, "say \x1b[2J"));
    SendFrom(beta, 1000);
    // Sent a second later, when the pace allows talk again. The text is cut to fit: 5 bytes of
    // \"chat \", 8 of \"Ranger: \" and 242 of the 250 x make a line of 255.
    ASSERT_TRUE(net::SendCommand(alpha.connection, "say " + std::string(250, 'x')));
    SendFrom(alpha, 2000);
    // Queued commands leave with the snapshot packets, so the match is stepped until one is due.
    while (!GameSnapshotDue())
        RunGameStep();
    SendSnapshots(server, 2000);
    std::vector<std::string> told;
    ClientReads(beta, 1, &told);
    EXPECT_EQ(told, (std::vector<std::string>{"print Beta joined", "chat Alpha: gl hf", "print Alpha is now Ranger",
                                              "print NAME [YOUR NAME]", "chat Beta: ?[2J",
                                              "chat Ranger: " + std::string(242, 'x')}));
    EXPECT_EQ(GameSlotStatus(0).name, "Ranger");
    // The three are exec, quit and kick. The say that came too soon is dropped without being
    // counted.
    EXPECT_EQ(server.clients[0].refusedCommands, 3u);
    EXPECT_EQ(server.refusedCommands, 3u);
    EXPECT_TRUE(PrintedLine("Alpha: gl hf"));
    EXPECT_FALSE(PrintedLine("Alpha: third too soon"));
    EXPECT_EQ(ConnectedClients(server), 2) << "a refused command sends nobody away";
}

// A whole snapshot of a full match with long names does not fit in a packet: it goes in
// parts, a packet each, and the client's side puts it back together.
TEST_F(ServerTest, ASnapshotLargerThanAPacketGoesInPartsTheClientJoins)
{
    // Names of the greatest length, each of a different letter, make the whole snapshot as large
    // as its names can make it.
    std::vector<std::string> roster;
    for (char c = 'A'; c < 'A' + MaxBots; ++c)
        roster.push_back(std::string(MaxSnapNameBytes, c));
    // Called directly because StartMatch takes no roster. It replaces the match SetUp began, and
    // must do so before Alpha joins.
    StartGame(1999, MaxBots, roster);
    TestClient_t& alpha = Connect("Alpha", 1000);
    for (int step = 0; step < 300; ++step)
        RunGameStep();  // rockets in the air
    while (!GameSnapshotDue())
        RunGameStep();
    SendSnapshots(server, 1000);
    Client_t client;
    ASSERT_TRUE(ClStart(client, alpha.handshake.accept, 1000));
    // Loopback has them all there once the first is in.
    std::vector<plat::Datagram_t> packets = nettest::ReceiveCount(alpha.socket.socket, 1);
    std::string error;
    // Adds the parts already waiting to the first one. At most net::MaxParts are asked for, as one
    // snapshot is not split further.
    ASSERT_TRUE(plat::DrainDatagrams(alpha.socket.socket, packets, net::MaxParts, error)) << error;
    EXPECT_GE(packets.size(), 2u) << "the whole snapshot fitted in one packet";
    for (const plat::Datagram_t& datagram : packets) {
        EXPECT_LE(datagram.bytes.size(), net::MaxPayloadBytes);
        net::Arrival_t arrival;
        // Each part is a packet of its own to the connection; joining them is left to
        // ClTakeMessage, which sees them one at a time.
        ASSERT_EQ(net::ReceivePacket(alpha.connection, datagram.bytes, 1000, arrival), net::PacketVerdict::Taken);
        ClTakeMessage(client, arrival.message, 1000);
    }
    ASSERT_EQ(client.received.size(), 1u) << "the parts were not joined";
    // The comparison holds because no step has run since SendSnapshots, so the match is still in
    // the state that was sent.
    EXPECT_EQ(client.received.back().stateChecksum, GameChecksum());
    EXPECT_EQ(client.stats.malformed, 0);
}

TEST_F(ServerTest, ThePingIsTheTimeUntilAPacketIsAcknowledged)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    while (!GameSnapshotDue())
        RunGameStep();
    SendSnapshots(server, 1000);
    // The client has to read the packet first, or its next one would have nothing to acknowledge.
    ASSERT_EQ(ClientReads(alpha, 1).size(), 1u);
    SendFrom(alpha, 1037);
    // Sent at 1000 and acknowledged by a packet taken at 1037, which gives 37 ms.
    EXPECT_EQ(server.clients[0].ping, 37);
}

TEST_F(ServerTest, AClientSilentForTenSecondsIsDroppedWithADisconnect)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    TestClient_t& beta = Connect("Beta", 1000);
    // Beta speaks once more at 9000, so only Alpha, last heard at 1000, is silent long enough
    // below.
    SendFrom(beta, 9000);
    // One millisecond short of the timeout keeps the client; exactly the timeout, in the next
    // call, drops it.
    DropLostClients(server, 1000 + net::SilenceTimeout - 1);
    EXPECT_EQ(ConnectedClients(server), 2) << "silent for less than the timeout";
    DropLostClients(server, 1000 + net::SilenceTimeout);
    EXPECT_FALSE(server.clients[0].active);
    EXPECT_TRUE(server.clients[1].active) << "heard at 9 s";
    EXPECT_TRUE(GameSlotStatus(0).bot) << "a bot takes the slot";
    EXPECT_TRUE(PrintedLine("Alpha timed out"));
    // The DISCONNECT goes out in several copies because a datagram may be lost. The connection
    // gives the same verdict for each copy.
    EXPECT_EQ(ClientReads(alpha, net::DisconnectCopies),
              std::vector<net::PacketVerdict>(net::DisconnectCopies, net::PacketVerdict::Disconnected));
    EXPECT_EQ(alpha.connection.endReason, TimedOutReason);
}

TEST_F(ServerTest, KickSendsThePersonAwayWithTheReasonAndTakesABotOut)
{
    StartMatch(1);
    TestClient_t& alpha = Connect("Alpha", 1000);
    ASSERT_EQ(alpha.handshake.accept.slot, 1);
    RunServerCommand(console, "kick 1");
    EXPECT_EQ(ClientReads(alpha, net::DisconnectCopies),
              std::vector<net::PacketVerdict>(net::DisconnectCopies, net::PacketVerdict::Disconnected));
    EXPECT_EQ(alpha.connection.endReason, KickedReason);
    EXPECT_EQ(ConnectedClients(server), 0);
    EXPECT_TRUE(PrintedLine("Alpha was kicked"));

    // The bot in slot 0 is kicked by lowering the number asked for as well; otherwise the slot
    // would be filled again.
    RunServerCommand(console, "kick 0");
    EXPECT_EQ(GameBots(), 0);
    EXPECT_EQ(GameBotsWanted(), 0) << "a kicked bot does not come back";
    // Slot 0 is empty by now and x is no number. The check below reads the line printed last, the
    // one for x.
    RunServerCommand(console, "kick 0");
    RunServerCommand(console, "kick x");
    EXPECT_EQ(printed.back(), "kick takes the number of a used slot (status lists them)");
}

// Bots leave from the top of the table: a kicked bot lower down is one bot fewer asked for.
TEST_F(ServerTest, KickingABotBelowOthersTakesTheHighestBotOut)
{
    // The bots are Bot 1 to Bot 3 in slots 0 to 2, so slot 1 holds Bot 2 with Bot 3 above it. The
    // first kick takes out Bot 3 instead and tells the operator so.
    StartMatch(3);
    RunServerCommand(console, "kick 1");
    EXPECT_EQ(printed.back(), "Bot 2 keeps its slot, the slots above it taken: sv_bots is 2, 2 playing");
    EXPECT_EQ(GameSlotStatus(1).name, "Bot 2");
    EXPECT_FALSE(GameSlotStatus(2).used);
    // Bot 2 is now at the top of the table, so the same command removes the bot it names.
    RunServerCommand(console, "kick 1");
    EXPECT_EQ(printed.back(), "Bot 2 was kicked");
    EXPECT_EQ(GameBots(), 1);
}

// Only the client's own address speaks for its connection.
TEST_F(ServerTest, APacketWithAClientsTokenFromAnotherAddressIsIgnored)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    nettest::LoopbackSocket stranger;
    // The packet is a valid DISCONNECT with the right token; only its sender's address is wrong.
    ASSERT_TRUE(plat::SendDatagram(stranger.socket, plat::BoundAddress(server.socket),
                                   net::BuildDisconnect(alpha.connection, "forged")));
    ServerTakes(5000);
    EXPECT_TRUE(server.clients[0].active);
    // Had the packet counted as heard, this would read 5000, and strangers could keep a silent
    // client from timing out.
    EXPECT_EQ(server.clients[0].connection.lastHeard, 1000);
}

// Where a slot's player stands and looks, as status ends its line: x, y, z, yaw, pitch.
std::string PlaceOf(int slot)
{
    const GameSlot_t player = GameSlotStatus(slot);
    char text[64];
    std::snprintf(text, sizeof text, "%7.1f%7.1f%7.1f%7.1f%7.1f", player.x, player.y, player.z, player.yaw,
                  player.pitch);
    return text;
}

TEST_F(ServerTest, TheStatusListsEverySlotInUse)
{
    StartMatch(1);
    Connect("Alpha", 1000);
    printed.clear();
    RunServerCommand(console, "status");
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0],
              "slot  name                              kind   address                ping  lead   bytes in  bytes out  frags"
              "      x      y      z    yaw  pitch");
    // PlaceOf reads the match after status has printed. The two agree because no step runs in
    // between.
    EXPECT_EQ(printed[1], "   0  Bot 1                             bot    -                         -     -          -          -      0" +
                              PlaceOf(0));
    std::string address = plat::AddressText(clients[0]->socket.address);
    // Pads to the column's 21 characters, the length of the longest IPv4 address with its port: 15
    // + 1 + 5.
    address.resize(21, ' ');
    EXPECT_EQ(printed[2], "   1  Alpha" + std::string(29, ' ') + "human  " + address +
                              "     0     0          0          0      0" + PlaceOf(1));
    EXPECT_EQ(printed[3], "1 human(s), 1 bot(s), 14 free; 0 command(s) from clients refused");
}

TEST_F(ServerTest, ClosingSendsEveryClientTheServersEnd)
{
    TestClient_t& alpha = Connect("Alpha", 1000);
    CloseServerNet(server);
    // The copies are sent by the closing itself, without a snapshot falling due, and wait in the
    // client's own socket after the server's end.
    EXPECT_EQ(ClientReads(alpha, net::DisconnectCopies).size(), size_t{net::DisconnectCopies});
    EXPECT_EQ(alpha.connection.endReason, QuitReason);
}

}  // namespace
