// The net layer's readers, on both sides: what a server does with a packet from anyone
// (HELLO, CONNECT, a connected packet or DISCONNECT for a connection), and what a client
// does with the server's answers and with the parts of a message. A packet refused must
// change nothing, and no answer before the cookie may outgrow its question.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/connection.h"
#include "net/handshake.h"
#include "net/parts.h"

namespace {

const net::SipKey_t Secret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr plat::NetAddress_t Peer = {0x7f000001, 40000};
constexpr net::Milliseconds Now = 500'000;

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// A connection part way through: packets both ways, commands waiting both ways.
net::Connection_t Established()
{
    net::Connection_t ours = net::OpenConnection(77, 0), theirs = net::OpenConnection(77, 0);
    net::SendCommand(ours, "print hello");
    net::SendCommand(theirs, "say hi");
    net::Arrival_t arrival;
    for (int i = 0; i < 3; ++i) {
        net::ReceivePacket(ours, net::BuildPacket(theirs, {}), i, arrival);
        net::ReceivePacket(theirs, net::BuildPacket(ours, {}), i, arrival);
    }
    net::SendCommand(ours, "print more");
    net::BuildPacket(ours, {});
    return ours;
}

void ServerSide(std::span<const uint8_t> bytes)
{
    net::HelloLimiter_t limiter;
    std::vector<uint8_t> reply;
    net::AnswerHello(Secret, limiter, Peer, bytes, Now, reply);
    Check(reply.size() <= bytes.size());
    net::ConnectRequest_t request;
    if (net::ReadConnect(Secret, Peer, bytes, Now, request) == net::ConnectVerdict::Good)
        Check(request.name.size() <= net::MaxNameBytes && request.gameVersion.size() <= net::MaxGameVersionBytes);

    static const net::Connection_t established = Established();
    net::Connection_t connection = established;
    net::Arrival_t arrival;
    const net::PacketVerdict verdict = net::ReceivePacket(connection, bytes, Now, arrival);
    if (verdict != net::PacketVerdict::Taken && verdict != net::PacketVerdict::Disconnected)
        Check(connection == established);
    Check(connection.commands.unacknowledged.size() <= net::MaxOutstandingCommands);
}

void ClientSide(std::span<const uint8_t> bytes)
{
    for (const net::HandshakeStage stage : {net::HandshakeStage::Hello, net::HandshakeStage::Connect}) {
        net::ClientHandshake_t handshake = net::StartHandshake("1.2", "Ranger", 0);
        handshake.stage = stage;
        net::TakeHandshakeReply(handshake, bytes, Now);
    }
    net::PartJoiner_t joiner;
    std::vector<uint8_t> message;
    const std::vector<std::vector<uint8_t>> parts = net::SplitMessage(std::vector<uint8_t>(3000, 1), 5, 1200);
    net::JoinPart(joiner, parts[0], message);
    if (net::JoinPart(joiner, bytes, message) == net::PartVerdict::Complete)
        Check(message.size() <= net::MaxParts * net::MaxPayloadBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    ServerSide(bytes);
    ClientSide(bytes);
    return 0;
}
