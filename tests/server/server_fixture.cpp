/*
 * Runs a server's client table and its test clients in one thread over loopback datagrams, on
 * times the test passes in. SetUp opens the server's socket, collects its printed lines and starts
 * a match without bots. A handshake then goes back and forth: the client's packet is sent,
 * ServerTakes feeds it to the server, and the reply is read back. Once accepted, a client has a
 * connection, which SendFrom and ClientReads work through. The match is global state, so TearDown
 * starts a new one besides closing the socket.
 */
#include "server_fixture.h"

#include <algorithm>

#include "Zandor_island.h"
#include "Zandor_plr.h"
#include "Zandor_svgame.h"

namespace servertest {

constexpr uint32_t TestIsland = 1999;

DemoState_t PlayedMatch(int players)
{
    // The seed is set before the heights and spawns are made, and players respawn only once those
    // exist.
    SeedRandom(TestIsland);
    GenerateHeightsAndSpawns();
    ResetPlayersAndRockets();
    PlayerCount = players;
    for (int p = 0; p < players; ++p) {
        Players[p].isBot = p > 0;
        PlayerNames[p] = p > 0 ? "Guard " + std::to_string(p) : "Host";
        Respawn(p);
    }
    Players[0].frags = PlayedHostFrags;
    return TakeDemoState();
}

void ServerTest::SetUp()
{
    std::string error;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    ASSERT_TRUE(OpenServerNet(server, {plat::LoopbackHost, 0}, error)) << error;
    server.name = "Test arena";
    server.print = [this](const std::string& line) { printed.push_back(line); };
    StartMatch(0);
}

void ServerTest::TearDown()
{
    plat::CloseDatagramSocket(server.socket);
    StartGame(TestIsland, 0);
}

void ServerTest::StartMatch(int bots)
{
    StartGame(TestIsland, bots);
}

void ServerTest::ServerTakes(net::Milliseconds now)
{
    // A fatal check here ends only this helper; the calling test goes on.
    ASSERT_TRUE(plat::WaitForDatagram(server.socket, 5000)) << "nothing reached the server";
    DrainServerSocket(server, now);
}

TestClient_t& ServerTest::Connect(const std::string& name, net::Milliseconds now, const std::string& version,
                                  void (*change)(net::ClientHandshake_t&), net::Milliseconds connectAt)
{
    TestClient_t& client = AddClient();
    Handshake(client, name, now, version, change, connectAt);
    return client;
}

TestClient_t& ServerTest::AddClient()
{
    // Held by pointer, so references handed out earlier stay valid when the vector grows.
    clients.push_back(std::make_unique<TestClient_t>());
    return *clients.back();
}

void ServerTest::Handshake(TestClient_t& client, const std::string& name, net::Milliseconds now,
                           const std::string& version, void (*change)(net::ClientHandshake_t&),
                           net::Milliseconds connectAt)
{
    client.handshake = net::StartHandshake(version, name, now);
    const plat::NetAddress_t to = plat::BoundAddress(server.socket);
    // Two rounds at most: HELLO for the CHALLENGE, then CONNECT for the final answer.
    for (int packet = 0; packet < 2; ++packet) {
        // A negative connectAt means now, and it moves only the second packet.
        const net::Milliseconds at = packet == 1 && connectAt >= 0 ? connectAt : now;
        const std::vector<uint8_t> bytes = net::HandshakePacketDue(client.handshake, at);
        if (bytes.empty() || !plat::SendDatagram(client.socket.socket, to, bytes))
            break;
        ServerTakes(at);
        const std::vector<plat::Datagram_t> replies = nettest::ReceiveCount(client.socket.socket, 1);
        if (replies.empty() || !net::TakeHandshakeReply(client.handshake, replies[0].bytes, at))
            break;
        if (client.handshake.stage != net::HandshakeStage::Connect)
            break;
        if (change)
            change(client.handshake);
    }
    if (client.handshake.stage == net::HandshakeStage::Accepted)
        client.connection = net::OpenConnection(client.handshake.accept.token, now);
}

void ServerTest::SendFrom(TestClient_t& client, net::Milliseconds now)
{
    ASSERT_TRUE(plat::SendDatagram(client.socket.socket, plat::BoundAddress(server.socket),
                                   net::BuildPacket(client.connection, {})));
    ServerTakes(now);
}

std::vector<net::PacketVerdict> ServerTest::ClientReads(TestClient_t& client, size_t count,
                                                        std::vector<std::string>* commands)
{
    std::vector<net::PacketVerdict> verdicts;
    for (const plat::Datagram_t& datagram : nettest::ReceiveCount(client.socket.socket, count)) {
        net::Arrival_t arrival;
        verdicts.push_back(net::ReceivePacket(client.connection, datagram.bytes, 0, arrival));
        // Commands count only from packets the connection took.
        if (commands && verdicts.back() == net::PacketVerdict::Taken)
            commands->insert(commands->end(), arrival.commands.begin(), arrival.commands.end());
    }
    return verdicts;
}

bool ServerTest::PrintedLine(const std::string& line) const
{
    return std::find(printed.begin(), printed.end(), line) != printed.end();
}

}  // namespace servertest
