/*
 * Plays a client over a real socket, with a simulated link in each direction between the socket
 * and the match code. StartWireClient comes first; after that each round puts what the socket
 * holds on the down link, handles what has arrived, runs the steps due and sends what the up link
 * lets go. A client goes from handshake to connected to ended, and the round and the closing both
 * go by those flags. RunClientsUntil gives several clients their rounds in turn.
 */
#include "wire_client.h"

#include <chrono>

namespace wiretest {

namespace {

constexpr net::Milliseconds InputMilliseconds = 1000 / InputRate;
constexpr size_t MaxDatagramsPerRound = 256;

void SendUp(WireClient_t& wire, net::Milliseconds now, std::vector<uint8_t> bytes)
{
    if (bytes.empty())
        return;
    // Handshake packets stay out of the count. The size is taken before the link, so a datagram
    // lost there still counts as sent.
    if (wire.connected)
        ClCountDatagram(wire.client, bytes.size(), true);
    net::SendOverLink(wire.up, now, {wire.server, std::move(bytes)});
}

void TakeDatagram(WireClient_t& wire, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    if (!(datagram.from == wire.server))
        return;
    if (!wire.connected) {
        if (net::TakeHandshakeReply(wire.handshake, datagram.bytes, now) &&
            wire.handshake.stage == net::HandshakeStage::Accepted) {
            wire.connected = ClStart(wire.client, wire.handshake.accept, now);
            wire.connection = net::OpenConnection(wire.handshake.accept.token, now);
        }
        // The handshake's datagrams stop here; the connection gets only those that come after it
        // is opened.
        return;
    }
    ClCountDatagram(wire.client, datagram.bytes.size(), false);
    net::Arrival_t arrival;
    switch (net::ReceivePacket(wire.connection, datagram.bytes, now, arrival)) {
    case net::PacketVerdict::Taken:
        wire.commands.insert(wire.commands.end(), arrival.commands.begin(), arrival.commands.end());
        if (!arrival.message.empty())
            ClTakeMessage(wire.client, arrival.message, now);
        return;
    case net::PacketVerdict::Disconnected:
        wire.ended = true;
        return;
    default:
        return;
    }
}

}  // namespace

net::Milliseconds WallTime()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StartWireClient(WireClient_t& wire, const std::string& name, const plat::NetAddress_t& server,
                     const net::LinkSettings_t& link, uint64_t seed, WireInput input)
{
    std::string error;
    if (!plat::OpenDatagramSocket({plat::LoopbackHost, 0}, wire.socket, error))
        return false;
    wire.name = name;
    wire.server = server;
    // Each link has a seed of its own: seed 1 gives 3 and 4, seed 2 gives 5 and 6.
    wire.up = net::MakeLink(link, seed * 2 + 1);
    wire.down = net::MakeLink(link, seed * 2 + 2);
    wire.handshake = net::StartHandshake("1.2", name, WallTime());
    wire.input = std::move(input);
    return true;
}

void CloseWireClient(WireClient_t& wire)
{
    if (wire.connected && !wire.ended) {
        const std::vector<uint8_t> disconnect = net::BuildDisconnect(wire.connection, "bye");
        // Straight to the socket, since no later round would empty the up link; several copies, as
        // a datagram may be lost.
        for (int copy = 0; copy < net::DisconnectCopies; ++copy)
            plat::SendDatagram(wire.socket, wire.server, disconnect);
    }
    plat::CloseDatagramSocket(wire.socket);
}

void RunWireClient(WireClient_t& wire, net::Milliseconds now)
{
    std::vector<plat::Datagram_t> datagrams;
    std::string error;
    plat::DrainDatagrams(wire.socket, datagrams, MaxDatagramsPerRound, error);
    for (plat::Datagram_t& datagram : datagrams)
        net::SendOverLink(wire.down, now, std::move(datagram));
    for (const plat::Datagram_t& datagram : net::ArrivedBy(wire.down, now))
        TakeDatagram(wire, datagram, now);
    // An ended client also leaves unsent whatever is still on its up link.
    if (wire.ended)
        return;
    if (!wire.connected) {
        SendUp(wire, now, net::HandshakePacketDue(wire.handshake, now));
    } else {
        // A late round catches up on all the steps due, and each position is kept under its step's
        // number for the tests to look up.
        for (int due = ClStepsDue(wire.client, now); due > 0; --due) {
            ClRunStep(wire.client, wire.input(wire.client, wire.client.step + 1));
            const PlayerSlot self = ClOwnPlayer(wire.client);
            wire.ownPositions[wire.client.step] = {self.x, self.y, self.z};
        }
        if (now >= wire.nextInput) {
            // Counted from now and not from the last due time, so a client held up for a while
            // sends one packet and no burst.
            wire.nextInput = now + InputMilliseconds;
            SendUp(wire, now, net::BuildPacket(wire.connection, ClInputMessage(wire.client)));
        }
    }
    // On the up link the from field holds the server's address, put there by SendUp, so it is the
    // destination here.
    for (const plat::Datagram_t& datagram : net::ArrivedBy(wire.up, now))
        plat::SendDatagram(wire.socket, datagram.from, datagram.bytes);
}

void SendWireCommand(WireClient_t& wire, const std::string& command)
{
    net::SendCommand(wire.connection, command);
}

bool RunClientsUntil(std::vector<WireClient_t*> clients, double seconds, const std::function<bool()>& done)
{
    const net::Milliseconds end = WallTime() + static_cast<net::Milliseconds>(seconds * 1000);
    // The condition is tested before the deadline, so what the last round brought about still
    // counts.
    while (!done()) {
        const net::Milliseconds now = WallTime();
        if (now >= end)
            return false;
        for (WireClient_t* wire : clients)
            RunWireClient(*wire, now);
        // Only the first client's socket is waited on; datagrams for the others are taken in the
        // next round.
        if (!clients.empty())
            plat::WaitForDatagram(clients.front()->socket, 1);
    }
    return true;
}

}  // namespace wiretest
