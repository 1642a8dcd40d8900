#include "test_server.h"

#include "Zandor_island.h"
#include "Zandor_state.h"
#include "Zandor_demofmt.h"
#include "Zandor_net.h"

namespace {

constexpr uint32_t TestSeed = 1999;
constexpr net::Milliseconds StepMilliseconds = 10;

void Send(TestServer_t& server, const plat::NetAddress_t& to, const std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        plat::SendDatagram(server.socket, to, bytes);
}

void SendToAll(TestServer_t& server, const std::string& command)
{
    for (auto& [address, peer] : server.peers)
        net::SendCommand(peer.connection, command);
}

void TakeConnect(TestServer_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    net::ConnectRequest_t request;
    if (net::ReadConnect(server.secret, datagram.from, datagram.bytes, now, request) != net::ConnectVerdict::Good)
        return;
    if (const auto known = server.peers.find(datagram.from); known != server.peers.end()) {
        Send(server, datagram.from, known->second.accept);
        return;
    }
    if (request.gameVersion != server.wantedVersion) {
        Send(server, datagram.from, net::WriteRefuse("Wrong game version", datagram.bytes.size()));
        return;
    }
    const SvJoin_t join = SvJoin(server.core, request.name);
    if (join.slot < 0) {
        Send(server, datagram.from, net::WriteRefuse(join.refusal, datagram.bytes.size()));
        return;
    }
    net::Accept_t accept;
    accept.token = server.nextToken++;
    accept.slot = static_cast<uint8_t>(join.slot);
    accept.seed = server.core.settings.seed;
    SeedRandom(accept.seed);
    GenerateHeightsAndSpawns();
    accept.checksum = WorldChecksum();
    accept.step = server.core.step;
    accept.snapshotRate = static_cast<uint8_t>(server.core.settings.snapRate);
    accept.inputRate = InputRate;
    SendToAll(server, std::string(PrintPrefix) + request.name + " joined");
    TestServer_t::Peer_t& peer = server.peers[datagram.from];
    peer = {join.slot, request.name, net::OpenConnection(accept.token, now), net::WriteAccept(accept)};
    Send(server, datagram.from, peer.accept);
}

void Leave(TestServer_t& server, const plat::NetAddress_t& address)
{
    const TestServer_t::Peer_t peer = server.peers.at(address);
    SvLeave(server.core, peer.slot);
    server.peers.erase(address);
    SendToAll(server, std::string(PrintPrefix) + peer.name + " left");
}

void TakeConnected(TestServer_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    const auto known = server.peers.find(datagram.from);
    if (known == server.peers.end())
        return;
    TestServer_t::Peer_t& peer = known->second;
    net::Arrival_t arrival;
    const net::PacketVerdict verdict = net::ReceivePacket(peer.connection, datagram.bytes, now, arrival);
    if (verdict == net::PacketVerdict::Disconnected) {
        Leave(server, datagram.from);
        return;
    }
    if (verdict != net::PacketVerdict::Taken)
        return;
    const std::string name = peer.name;
    const int slot = peer.slot;
    for (const std::string& command : arrival.commands) {
        if (command.starts_with(SayPrefix))
            SendToAll(server, std::string(ChatPrefix) + name + ": " + command.substr(SayPrefix.size()));
        else
            server.otherCommands.push_back(command);
    }
    SvTakeMessage(server.core, slot, arrival.message);
}

void TakeDatagram(TestServer_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    if (datagram.bytes.empty())
        return;
    std::vector<uint8_t> reply;
    switch (static_cast<net::PacketKind>(datagram.bytes[0])) {
    case net::PacketKind::Hello:
        net::AnswerHello(server.secret, server.limiter, datagram.from, datagram.bytes, now, reply);
        Send(server, datagram.from, reply);
        return;
    case net::PacketKind::Query:
        net::AnswerQuery(server.limiter, datagram.from, datagram.bytes,
                         {server.name, static_cast<uint8_t>(server.peers.size()), 3, 0}, now, reply);
        Send(server, datagram.from, reply);
        return;
    case net::PacketKind::Connect:
        TakeConnect(server, datagram, now);
        return;
    case net::PacketKind::Connected:
    case net::PacketKind::Disconnect:
        TakeConnected(server, datagram, now);
        return;
    default:
        return;
    }
}

}  // namespace

bool StartTestServer(TestServer_t& server, std::string& error)
{
    SvSettings_t settings;
    settings.seed = TestSeed;
    settings.roster = {"Alpha", "Bravo", "Charlie"};
    settings.bots = 3;
    SvStart(server.core, settings);
    server.wantedVersion = std::string(GameVersion);
    server.secret.fill(7);
    server.limiter.key.fill(9);
    if (!plat::OpenDatagramSocket({plat::LoopbackHost, 0}, server.socket, error))
        return false;
    server.address = plat::BoundAddress(server.socket);
    return true;
}

void StopTestServer(TestServer_t& server)
{
    plat::CloseDatagramSocket(server.socket);
}

void ServeRound(TestServer_t& server, net::Milliseconds now)
{
    if (server.silent)
        return;
    std::vector<plat::Datagram_t> datagrams;
    std::string error;
    plat::DrainDatagrams(server.socket, datagrams, 1024, error);
    for (const plat::Datagram_t& datagram : datagrams)
        TakeDatagram(server, datagram, now);
    if (!server.started) {
        server.started = true;
        server.nextStep = now;
    }
    for (; server.nextStep <= now; server.nextStep += StepMilliseconds) {
        SvRunStep(server.core);
        if (!SvSnapshotDue(server.core))
            continue;
        for (auto& [address, peer] : server.peers)
            for (const std::vector<uint8_t>& message : SvSnapshotMessages(server.core, peer.slot))
                Send(server, address, net::BuildPacket(peer.connection, message));
    }
}

std::string TestServerTarget(const TestServer_t& server)
{
    return plat::AddressText(server.address);
}
