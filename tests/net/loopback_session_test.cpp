// The net layer over real sockets: a client connects to a server on 127.0.0.1, each
// sends the other a reliable command, and the client leaves with a DISCONNECT.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net_test_support.h"

namespace {

using nettest::LoopbackSocket;

// The steady clock does not jump when the system time is set, so deadlines hold. Its zero point is
// arbitrary, and the values mean something only against one another.
net::Milliseconds Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What arrives within milliseconds: nothing once they have passed in silence, or every
// datagram waiting once the first is in.
std::vector<plat::Datagram_t> WaitAndDrain(const plat::NetSocket_t& socket, int milliseconds)
{
    std::vector<plat::Datagram_t> datagrams;
    std::string error;
    // The wait comes first so that an idle socket costs no spinning. One call takes at most 100
    // datagrams, and a failed drain is recorded as a test failure while what did arrive is still
    // returned.
    if (plat::WaitForDatagram(socket, milliseconds)) {
        EXPECT_TRUE(plat::DrainDatagrams(socket, datagrams, 100, error)) << error;
    }
    return datagrams;
}

TEST(LoopbackSession, AClientConnectsTradesCommandsAndLeaves)
{
    LoopbackSocket server, client;
    nettest::TestServer_t answers;
    // The handshake and the exchange of commands share this one deadline, so a slow handshake
    // leaves less time for the commands.
    const net::Milliseconds deadline = Now() + 10'000;

    net::ClientHandshake_t handshake = net::StartHandshake("1.2", "Ranger", Now());
    plat::NetAddress_t clientSeen;
    // One thread plays both ends in turn. A round with no traffic lasts about 100 ms, 50 for each
    // socket, and HandshakePacketDue decides in which rounds the client sends again.
    while (handshake.stage != net::HandshakeStage::Accepted && Now() < deadline) {
        const std::vector<uint8_t> packet = net::HandshakePacketDue(handshake, Now());
        if (!packet.empty()) {
            ASSERT_TRUE(plat::SendDatagram(client.socket, server.address, packet));
        }
        for (const plat::Datagram_t& datagram : WaitAndDrain(server.socket, 50)) {
            clientSeen = datagram.from;
            const std::vector<uint8_t> reply = answers.Answer(datagram.from, datagram.bytes, Now());
            if (!reply.empty())
                plat::SendDatagram(server.socket, datagram.from, reply);
        }
        // A UDP socket takes datagrams from anyone, so the client compares the sender with the
        // server's address before it reads a reply.
        for (const plat::Datagram_t& datagram : WaitAndDrain(client.socket, 50))
            if (datagram.from == server.address)
                net::TakeHandshakeReply(handshake, datagram.bytes, Now());
    }
    ASSERT_EQ(handshake.stage, net::HandshakeStage::Accepted) << handshake.reason;
    EXPECT_EQ(clientSeen, client.address);

    // Both ends are opened with the token from the ACCEPT, which ties their packets to this
    // handshake.
    net::Connection_t atServer = net::OpenConnection(handshake.accept.token, Now());
    net::Connection_t atClient = net::OpenConnection(handshake.accept.token, Now());
    // SendCommand sends nothing by itself. The commands leave in the packets that BuildPacket
    // makes in the loop below, even though their payload is empty.
    net::SendCommand(atServer, "print welcome, Ranger");
    net::SendCommand(atClient, "say hello");
    std::vector<std::string> serverGot, clientGot;
    // Each round sends one packet each way and goes on until both sides have a command. Arrival is
    // read only after a Taken verdict, since another verdict brings no commands to add.
    while ((serverGot.empty() || clientGot.empty()) && Now() < deadline) {
        plat::SendDatagram(client.socket, server.address, net::BuildPacket(atClient, {}));
        plat::SendDatagram(server.socket, client.address, net::BuildPacket(atServer, {}));
        net::Arrival_t arrival;
        for (const plat::Datagram_t& datagram : WaitAndDrain(server.socket, 50))
            if (net::ReceivePacket(atServer, datagram.bytes, Now(), arrival) == net::PacketVerdict::Taken)
                serverGot.insert(serverGot.end(), arrival.commands.begin(), arrival.commands.end());
        for (const plat::Datagram_t& datagram : WaitAndDrain(client.socket, 50))
            if (net::ReceivePacket(atClient, datagram.bytes, Now(), arrival) == net::PacketVerdict::Taken)
                clientGot.insert(clientGot.end(), arrival.commands.begin(), arrival.commands.end());
    }
    // The whole lists are compared, so a command delivered twice fails as surely as one that is
    // missing.
    EXPECT_EQ(serverGot, std::vector<std::string>{"say hello"});
    EXPECT_EQ(clientGot, std::vector<std::string>{"print welcome, Ranger"});

    // Nothing confirms a DISCONNECT and UDP may drop it, so several copies go out and one arrival
    // is enough.
    for (int copy = 0; copy < net::DisconnectCopies; ++copy)
        plat::SendDatagram(client.socket, server.address, net::BuildDisconnect(atClient, "Ranger left"));
    for (const plat::Datagram_t& datagram : nettest::ReceiveCount(server.socket, net::DisconnectCopies)) {
        net::Arrival_t arrival;
        // The verdict is ignored on purpose: the first copy ends the connection, and what the
        // later ones return does not matter here.
        net::ReceivePacket(atServer, datagram.bytes, Now(), arrival);
    }
    EXPECT_TRUE(atServer.ended);
    EXPECT_EQ(atServer.endReason, "Ranger left");
}

}  // namespace
