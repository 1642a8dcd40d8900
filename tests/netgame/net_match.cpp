/*
 * Plays a server and its clients in one thread, with match.now as the only clock. StartMatch and
 * AddClient set up the players, then RunFor moves the clock: datagrams that have come up a link go
 * through ServerTakes into the handshake or a peer's connection, the server steps every ten
 * milliseconds and sends snapshots down, and each client takes what arrived, runs the steps it
 * owes and sends its inputs. The two sides meet only through the links and are matched by address.
 * StartMatch has to come before the first RunFor, because the server is stepped from the first
 * millisecond.
 */
#include "net_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Zandor_plr.h"
#include "scripted_match.h"

namespace netgame {

namespace {

// AnswerHello and ReadConnect must be given the same key, or no connect that follows a hello would
// be accepted.
constexpr net::SipKey_t Secret = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};
constexpr plat::NetAddress_t ServerAddress = {0x0a000001, 27960};
// A hundred steps make a second, which is why step % 100 marks whole seconds.
constexpr net::Milliseconds StepMilliseconds = 10;
// The division rounds down, so a rate that does not divide 1000 sends slightly more often than it
// says: 30 a second would give 33 ms.
constexpr net::Milliseconds InputMilliseconds = 1000 / InputRate;
constexpr float Sensitivity = 7;
// A hunter keeps out of its own blast: nobody fires a rocket at a player beside him.
constexpr float ClosestTarget = 15;

void Send(NetMatch_t& match, net::Link_t& link, const plat::NetAddress_t& from, std::vector<uint8_t> bytes)
{
    // Callers pass on whatever they were given, and empty bytes mean there is nothing to send now.
    if (bytes.empty())
        return;
    // The size is taken before the bytes are moved away, and it counts even if the link then loses
    // the datagram.
    match.largestDatagram = std::max(match.largestDatagram, bytes.size());
    net::SendOverLink(link, match.now, {from, std::move(bytes)});
}

// The pointer leads into match.clients and holds only until AddClient grows that vector. It is
// null for an address that no client has.
NetClient_t* ClientAt(NetMatch_t& match, const plat::NetAddress_t& address)
{
    for (NetClient_t& client : match.clients)
        if (client.address == address)
            return &client;
    return nullptr;
}

void Answer(NetMatch_t& match, const plat::NetAddress_t& to, std::vector<uint8_t> bytes)
{
    // A reply to an address without a client is dropped, since there is no link to carry it.
    if (NetClient_t* client = ClientAt(match, to))
        Send(match, client->down, ServerAddress, std::move(bytes));
}

void ServerConnect(NetMatch_t& match, const plat::Datagram_t& datagram)
{
    net::ConnectRequest_t request;
    if (net::ReadConnect(Secret, datagram.from, datagram.bytes, match.now, request) != net::ConnectVerdict::Good)
        return;
    // A client repeats its connect until an answer arrives. Joining again would give it a second
    // slot, so a known address gets the stored bytes once more.
    const auto known = match.peers.find(datagram.from);
    if (known != match.peers.end()) {
        Answer(match, datagram.from, known->second.accept);  // its ACCEPT was lost
        return;
    }
    const SvJoin_t join = SvJoin(match.server, request.name);
    if (join.slot < 0) {
        Answer(match, datagram.from, net::WriteRefuse(join.refusal, datagram.bytes.size()));
        return;
    }
    // The token comes from the slot, 0x5100000f for slot 15, so peers present at once differ and
    // every run is the same.
    const net::Accept_t accept = {0x51000000u + static_cast<uint32_t>(join.slot), static_cast<uint8_t>(join.slot),
                                  MatchSeed, WorldChecksum(), match.server.step,
                                  static_cast<uint8_t>(match.server.settings.snapRate), InputRate};
    NetMatch_t::Peer_t peer{join.slot, net::OpenConnection(accept.token, match.now), net::WriteAccept(accept)};
    Answer(match, datagram.from, peer.accept);
    // The peer is moved into the map last, after Answer has copied its accept bytes.
    match.peers.emplace(datagram.from, std::move(peer));
}

void ServerStep(NetMatch_t& match)
{
    SvRunStep(match.server);
    const uint32_t step = match.server.step;
    // The checksum and the kept state are taken after the step has run, so the entry for step 300
    // is the state that step 301 starts from.
    if (step % 100 == 0)
        match.checksums[step] = SvChecksum(match.server);
    if (std::ranges::find(match.keepStates, step) != match.keepStates.end())
        match.states[step] = match.server.state;
    if (!SvSnapshotDue(match.server))
        return;
    for (auto& [address, peer] : match.peers)
        for (const std::vector<uint8_t>& message : SvSnapshotMessages(match.server, peer.slot))
            if (NetClient_t* client = ClientAt(match, address))
                Send(match, client->down, ServerAddress, net::BuildPacket(peer.connection, message));
}

void ClientTakes(NetMatch_t& match, NetClient_t& client)
{
    for (const plat::Datagram_t& datagram : net::ArrivedBy(client.down, match.now)) {
        if (!client.connected) {
            // Until the accept comes, every datagram goes to the handshake. A snapshot that
            // overtakes the accept is dropped here, as there is no connection yet to read it with.
            if (net::TakeHandshakeReply(client.handshake, datagram.bytes, match.now) &&
                client.handshake.stage == net::HandshakeStage::Accepted) {
                client.connected = true;
                client.connection = net::OpenConnection(client.handshake.accept.token, match.now);
                EXPECT_TRUE(ClStart(client.client, client.handshake.accept, match.now));
            }
            continue;
        }
        // Counted before the packet is judged, so bytes that are then refused still weigh on the
        // link's budget.
        ClCountDatagram(client.client, datagram.bytes.size(), false);
        net::Arrival_t arrival;
        if (net::ReceivePacket(client.connection, datagram.bytes, match.now, arrival) == net::PacketVerdict::Taken &&
            !arrival.message.empty())
            ClTakeMessage(client.client, arrival.message, match.now);
    }
}

void ClientRuns(NetMatch_t& match, NetClient_t& client)
{
    if (!client.connected) {
        Send(match, client.up, client.address, net::HandshakePacketDue(client.handshake, match.now));
        return;
    }
    for (int due = ClStepsDue(client.client, match.now); due > 0; --due) {
        // The source is asked for the step about to run and sees the client as the previous one
        // left it. ClRunStep moves the step number on, so the line that stores the input uses the
        // number it was asked for.
        const InputStep_t input = client.input(client.client, client.client.step + 1);
        ClRunStep(client.client, input);
        client.gathered[client.client.step] = input;
    }
    if (match.now < client.nextInput)
        return;
    client.nextInput = match.now + InputMilliseconds;
    // Built after the steps above, so that the newest input can go along. nextInput starts at 0,
    // so the first message leaves as soon as the client is connected.
    const std::vector<uint8_t> packet = net::BuildPacket(client.connection, ClInputMessage(client.client));
    ClCountDatagram(client.client, packet.size(), true);
    Send(match, client.up, client.address, packet);
}

constexpr uint8_t MovementButtons = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack;

// What the keyboard allows: no movement key changes while dead, a jump on the ground, a
// respawn when dead.
void KeepToTheKeyboard(const PlayerSlot& self, InputStep_t& step)
{
    // If forward was held at death, forward stays held and a newly wanted left is masked out.
    // Attack is outside the mask and passes through.
    if (self.dead)
        step.held = static_cast<uint8_t>((step.held & ~MovementButtons) | (ButtonsOf(self) & MovementButtons));
    std::erase_if(step.actions, [&](LocalAction action) {
        return (action == LocalAction::Jump && !MayJump(self)) || (action == LocalAction::Respawn && !MayRespawn(self));
    });
}

}  // namespace

InputSource ScriptedPlayer(int phase)
{
    return [phase](const Client_t& client, uint32_t step) {
        // Each phase is 137 steps further on in the script: at step 100, phase 1 plays the part of
        // step 237.
        const StepInput_t scripted = ScriptedStep(static_cast<int>(step) + phase * 137, ClOwnPlayer(client));
        InputStep_t input;
        input.held = scripted.held;
        input.tapped = scripted.tapped;
        input.actions = scripted.actions;
        input.sensitivity = Sensitivity;
        // Its turns are whole mouse counts at this sensitivity, the other way up for pitch.
        const float countTurn = MouseTurn(1, Sensitivity);
        // Rounding to the nearest count keeps each turn within half a count of the script's.
        input.dx = static_cast<int32_t>(std::lround(scripted.yawTurn / countTurn));
        input.dy = static_cast<int32_t>(std::lround(-scripted.pitchTurn / countTurn));
        return input;
    };
}

InputSource HuntingPlayer()
{
    return [](const Client_t& client, uint32_t step) {
        const PlayerSlot self = ClOwnPlayer(client);
        InputStep_t input;
        input.sensitivity = Sensitivity;
        // With nobody to hunt, nearest stays infinite and the heading stays its own, so the player
        // walks straight on and still fires on its timetable.
        float nearest = INFINITY, heading = self.yaw;
        for (int p = 0; p < MaxPlayers; ++p) {
            const DrawnPlayer_t other = ClDrawnPlayer(client, p, client.latestArrival);
            if (p == client.slot || !other.present || other.dead)
                continue;
            const float dx = other.x - self.x, dy = other.y - self.y, distance = std::hypot(dx, dy);
            if (distance > ClosestTarget && distance < nearest) {
                nearest = distance;
                // dx comes first, so yaw 0 looks along +y and 90 along +x.
                heading = static_cast<float>(std::atan2(dx, dy) * 180 / std::numbers::pi);
            }
        }
        // Brings the turn into -180 to 180, the short way round: from yaw -170 to heading 170 is
        // 340, which becomes -20.
        const float turn = std::remainder(heading - self.yaw, 360.0f);
        // A count is 0.21 degrees at sensitivity 7, so 20 counts limit a step to 4.2 degrees and a
        // quarter turn takes about 22 steps. The cast drops the fraction, so a turn under one
        // count is left alone.
        input.dx = static_cast<int32_t>(std::clamp(turn / (Sensitivity * 0.03f), -20.0f, 20.0f));
        // The button is down for 5 steps of each 50, and only within 10 degrees of the heading.
        if (std::abs(turn) < 10 && step % 50 < 5)
            input.held |= ButtonAttack;
        if (nearest > 2 * ClosestTarget)
            input.held |= ButtonMoveForward;
        if (step % 170 == 3)
            input.actions.push_back(LocalAction::Jump);
        if (self.dead)
            input.actions.push_back(LocalAction::Respawn);
        // This must come last: a respawn is asked for at every dead step above, and it goes
        // through only once MayRespawn allows it.
        KeepToTheKeyboard(self, input);
        return input;
    };
}

void StartMatch(NetMatch_t& match)
{
    SvSettings_t settings;
    settings.seed = MatchSeed;
    for (int b = 1; b <= MaxBots; ++b)
        settings.roster.push_back("Bot " + std::to_string(b));
    SvStart(match.server, settings);
}

NetClient_t& AddClient(NetMatch_t& match, const std::string& name, const net::LinkSettings_t& link, InputSource input)
{
    // The reference returned is good until the next AddClient, which may move the vector's
    // elements.
    NetClient_t& client = match.clients.emplace_back();
    // Taken after the client was added, so the first has index 1, port 40001 and link seeds 1001
    // and 2001. Separate seeds give the two directions separate luck.
    const uint64_t index = match.clients.size();
    client.name = name;
    client.address = {0x0a000100u + static_cast<uint32_t>(index), static_cast<uint16_t>(40000 + index)};
    client.up = net::MakeLink(link, 1000 + index);
    client.down = net::MakeLink(link, 2000 + index);
    client.handshake = net::StartHandshake(GameVersion, name, match.now);
    client.input = std::move(input);
    return client;
}

void ServerTakes(NetMatch_t& match, const plat::Datagram_t& datagram)
{
    // The switch reads the first byte, so there has to be one.
    if (datagram.bytes.empty())
        return;
    switch (static_cast<net::PacketKind>(datagram.bytes[0])) {
    case net::PacketKind::Hello: {
        std::vector<uint8_t> reply;
        net::AnswerHello(Secret, match.limiter, datagram.from, datagram.bytes, match.now, reply);
        // The reply may still be empty, and Send then lets it go.
        Answer(match, datagram.from, std::move(reply));
        return;
    }
    case net::PacketKind::Connect:
        ServerConnect(match, datagram);
        return;
    default:
        break;
    }
    const auto peer = match.peers.find(datagram.from);
    if (peer == match.peers.end())
        return;
    net::Arrival_t arrival;
    const net::PacketVerdict verdict = net::ReceivePacket(peer->second.connection, datagram.bytes, match.now, arrival);
    if (verdict == net::PacketVerdict::Taken && !arrival.message.empty())
        SvTakeMessage(match.server, peer->second.slot, arrival.message);
    if (verdict == net::PacketVerdict::Disconnected) {
        // The slot is read from the peer before erase makes the iterator invalid.
        SvLeave(match.server, peer->second.slot);
        match.peers.erase(peer);
    }
}

void RunFor(NetMatch_t& match, net::Milliseconds length)
{
    const net::Milliseconds end = match.now + length;
    // The order within a millisecond matters: inputs arriving now are in before the server's step,
    // and clients act after it. The end is not included, so 1000 ms from time 0 runs the steps at
    // 0, 10 and so on to 990, exactly a hundred.
    for (; match.now < end; ++match.now) {
        for (NetClient_t& client : match.clients)
            for (const plat::Datagram_t& datagram : net::ArrivedBy(client.up, match.now))
                ServerTakes(match, datagram);
        if (match.now % StepMilliseconds == 0)
            ServerStep(match);
        for (NetClient_t& client : match.clients) {
            ClientTakes(match, client);
            ClientRuns(match, client);
        }
    }
}

}  // namespace netgame
