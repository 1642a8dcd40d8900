// The session's round: what the socket holds goes through the fake link into the handshake
// or the connection; only datagrams from the server's own address are looked at.
#include "Zandor_net.h"

#include <algorithm>

#include "Zandor_demofmt.h"

namespace {

// Session news goes to the console and, with its time, to events. TakeCommand writes to lines
// without events, so what the server prints never mixes with the connection's own story.
void Tell(NetSession_t& session, const std::string& text, net::Milliseconds now)
{
    session.lines.push_back(text);
    session.events.push_back({now, text});
}

// Only queues the packet on the modelled link; FlushUp puts it on the socket. Empty bytes mean
// nothing is due, so NetRound can pass HandshakePacketDue's result straight in.
void Send(NetSession_t& session, std::vector<uint8_t> bytes, net::Milliseconds now)
{
    if (!bytes.empty())
        net::SendOverLink(session.up, now, {session.server, std::move(bytes)});
}

// Runs last in NetRound, so a packet queued in this round can still leave in it if the link holds
// it no longer.
void FlushUp(NetSession_t& session, net::Milliseconds now)
{
    for (const plat::Datagram_t& datagram : net::ArrivedBy(session.up, now))
        plat::SendDatagram(session.socket, session.server, datagram.bytes);
}

// Ends the session without a word to the server; NetDisconnect sends its DISCONNECTs first and
// then comes here. Target and name stay, so the player can reconnect.
void Close(NetSession_t& session, const std::string& reason, net::Milliseconds now)
{
    plat::CloseDatagramSocket(session.socket);
    session.phase = NetPhase::Idle;
    Tell(session, reason, now);
}

// The server's commands: a line for the console, or a chat line; others are not ours.
void TakeCommand(NetSession_t& session, const std::string& command)
{
    if (command.starts_with(PrintPrefix)) {
        session.lines.push_back(command.substr(PrintPrefix.size()));
    } else if (command.starts_with(ChatPrefix)) {
        session.lines.push_back(command.substr(ChatPrefix.size()));
        session.chat.push_back(command.substr(ChatPrefix.size()));
    }
}

void NoteAcknowledgements(NetSession_t& session, const net::PacketHeader_t& header, net::Milliseconds now)
{
    const uint32_t last = session.connection.lastSent;
    // Turns away an ack of nothing, of a packet not yet sent, or of one whose slot is already
    // reused. With lastSent 100, ack 37 is 63 back and passes; ack 36 is 64 back, and its slot 36
    // now holds packet 100. Testing ack > last first keeps the unsigned subtraction from wrapping.
    if (header.ack == 0 || header.ack > last || last - header.ack >= session.sent.size())
        return;
    NetSession_t::Sent_t& latest = session.sent[header.ack % session.sent.size()];
    // Only the first acknowledgement of a packet gives a ping: the server may repeat the same ack
    // later, and that would measure its silence too.
    if (!latest.acknowledged)
        session.pingMs = static_cast<int>(now - latest.at);
    // Covers the acked packet and up to 32 before it; back < header.ack stops at sequence 1. The
    // window is tested again for each, since older ones may have left it: with lastSent 100 and
    // ack 40, sequence 36 is skipped.
    for (uint32_t back = 0; back < 33 && back < header.ack; ++back) {
        const uint32_t sequence = header.ack - back;
        if (last - sequence < session.sent.size() && net::Acknowledges(header, sequence))
            session.sent[sequence % session.sent.size()].acknowledged = true;
    }
}

void SendPacket(NetSession_t& session, std::span<const uint8_t> message, net::Milliseconds now)
{
    std::vector<uint8_t> packet = net::BuildPacket(session.connection, message);
    if (packet.empty())
        return;
    // lastSent is read after BuildPacket, so it names the packet just built.
    NetSession_t::Sent_t& slot = session.sent[session.connection.lastSent % session.sent.size()];
    // From packet 65 on, the slot still holds the packet sent 64 earlier, as slot 1 holds packet
    // 1. Its fate is settled now, and must be counted before the slot is overwritten.
    if (session.connection.lastSent > session.sent.size()) {
        session.upSettled += 1;
        session.upLost += !slot.acknowledged;
    }
    slot = {now, false};
    // Counted before the fake link can drop it, and before the move below empties the packet.
    ClCountDatagram(session.client, packet.size(), true);
    Send(session, std::move(packet), now);
}

// Takes the session from Connecting to Connected, or ends it. A datagram the handshake does not
// accept as a reply changes nothing here.
void TakeHandshake(NetSession_t& session, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    if (!net::TakeHandshakeReply(session.handshake, datagram.bytes, now))
        return;
    if (session.handshake.stage == net::HandshakeStage::Refused) {
        Close(session, "Refused: " + session.handshake.reason, now);
    } else if (session.handshake.stage == net::HandshakeStage::Accepted) {
        const net::Accept_t& accept = session.handshake.accept;
        if (!ClStart(session.client, accept, now)) {
            NetDisconnect(session, "The server's island is not the one its seed makes", now);
            return;
        }
        session.connection = net::OpenConnection(accept.token, now);
        session.phase = NetPhase::Connected;
        // Input is due at once, so RunSteps may send in this same round; connectedAt is where
        // NetStatusOf starts its averages.
        session.connectedAt = session.nextInputAt = now;
        Tell(session, "Connected to " + plat::AddressText(session.server) + " in slot " + std::to_string(accept.slot),
             now);
    }
}

void TakeConnected(NetSession_t& session, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    // Bytes count whatever the verdict, while the loss figures below count only packets taken.
    ClCountDatagram(session.client, datagram.bytes.size(), false);
    net::Arrival_t arrival;
    switch (net::ReceivePacket(session.connection, datagram.bytes, now, arrival)) {
    case net::PacketVerdict::Taken:
        if (session.downTaken++ == 0)
            session.downFirst = arrival.header.sequence;
        // Packets can arrive out of order, so the highest sequence is kept, not the last to come.
        session.downLatest = std::max(session.downLatest, arrival.header.sequence);
        NoteAcknowledgements(session, arrival.header, now);
        for (const std::string& command : arrival.commands)
            TakeCommand(session, command);
        if (!arrival.message.empty())
            ClTakeMessage(session.client, arrival.message, now);
        return;
    case net::PacketVerdict::Disconnected:
        Close(session, "Disconnected by the server: " + session.connection.endReason, now);
        return;
    default:
        return;
    }
}

// Steps run before the input message is built, so it can carry what they just gathered. Steps
// follow the client's count, packets the server's input rate.
void RunSteps(NetSession_t& session, net::Milliseconds now, const std::function<InputStep_t()>& gather)
{
    const int due = ClStepsDue(session.client, now);
    for (int i = 0; i < due; ++i)
        ClRunStep(session.client, gather());
    // A rate of 0 from the server falls back to InputRate, which also keeps the division below
    // from dividing by zero.
    const int rate = session.client.accept.inputRate ? session.client.accept.inputRate : InputRate;
    if (now < session.nextInputAt)
        return;
    // Keeps an even beat without paying back a long stall in a burst. At 50 a second and due at
    // 100, a round at 105 sets the next to 120; one at 300 sets it to 300, not 120.
    session.nextInputAt = std::max(session.nextInputAt + 1000 / rate, now);
    const std::vector<uint8_t> inputs = ClInputMessage(session.client);
    // Unacknowledged commands need a packet even when there is no input to send.
    if (!inputs.empty() || !session.connection.commands.unacknowledged.empty())
        SendPacket(session, inputs, now);
}

// The pace is spent only on a command that goes.
ChatVerdict SendChat(NetSession_t& session, const std::string& command, net::Milliseconds now)
{
    if (session.phase != NetPhase::Connected)
        return ChatVerdict::NotConnected;
    ChatPace_t pace = session.chatPace;
    if (!TakeChatTurn(pace, now))
        return ChatVerdict::TooSoon;
    // Sent means handed to the connection, not received: RunSteps sends the packets.
    if (!net::SendCommand(session.connection, command))
        return ChatVerdict::TooLong;
    session.chatPace = pace;
    return ChatVerdict::Sent;
}

net::LinkSettings_t LinkOf(const NetFakes_t& fakes)
{
    // Percent becomes a share: 5 gives 0.05.
    return {fakes.lagMs, fakes.jitterMs, fakes.lossPercent / 100.0, 0, 0};
}

}  // namespace

bool NetConnect(NetSession_t& session, std::string_view target, const std::string& name, net::Milliseconds now)
{
    if (session.phase != NetPhase::Idle)
        NetDisconnect(session, "Disconnected", now);
    // Address and socket are tried before the session's fields are replaced, so after a failure
    // the old target and name remain and the phase is Idle.
    plat::NetAddress_t server;
    std::string error;
    if (!plat::ResolveAddress(target, net::DefaultPort, server, error)) {
        Tell(session, "Cannot connect to " + std::string(target) + ": " + error, now);
        return false;
    }
    if (!plat::OpenDatagramSocket({}, session.socket, error)) {
        Tell(session, "Cannot open a socket: " + error, now);
        return false;
    }
    session.target = target;
    session.name = name;
    session.server = server;
    session.handshake = net::StartHandshake(std::string(GameVersion), name, now);
    // Sequences start afresh, so the sent window and loss counts must too, or old packets would be
    // taken for new ones. The fakes and the untaken lines stay.
    session.connection = {};
    session.client = {};
    session.sent = {};
    session.pingMs = 0;
    session.chatPace = {};
    session.upSettled = session.upLost = session.downTaken = 0;
    session.downFirst = session.downLatest = 0;
    // Each direction has its own seed, so the two do not share one run of dice.
    session.up = net::MakeLink(LinkOf(session.fakes), FakeLinkSeed);
    session.down = net::MakeLink(LinkOf(session.fakes), FakeLinkSeed + 1);
    session.phase = NetPhase::Connecting;
    Tell(session, "Connecting to " + plat::AddressText(server) + "...", now);
    return true;
}

void NetRound(NetSession_t& session, net::Milliseconds now, const std::function<InputStep_t()>& gather)
{
    if (session.phase == NetPhase::Idle)
        return;
    std::vector<plat::Datagram_t> drained;
    std::string error;
    // Datagrams past the limit are left for a later round.
    if (!plat::DrainDatagrams(session.socket, drained, MaxDatagramsPerRound, error)) {
        NetDisconnect(session, "Network error: " + error, now);
        return;
    }
    for (plat::Datagram_t& datagram : drained)
        if (datagram.from == session.server)
            net::SendOverLink(session.down, now, std::move(datagram));
    // The phase is read anew for each datagram: packets behind an acceptance reach the new
    // connection, and those behind a close are dropped.
    for (const plat::Datagram_t& datagram : net::ArrivedBy(session.down, now)) {
        if (session.phase == NetPhase::Connecting)
            TakeHandshake(session, datagram, now);
        else if (session.phase == NetPhase::Connected)
            TakeConnected(session, datagram, now);
    }
    if (session.phase == NetPhase::Connecting) {
        Send(session, net::HandshakePacketDue(session.handshake, now), now);
        if (session.handshake.stage == net::HandshakeStage::GaveUp) {
            Close(session, "Cannot connect: " + session.handshake.reason, now);
            return;
        }
    } else if (session.phase == NetPhase::Connected) {
        if (net::CheckSilence(session.connection, now) || session.connection.ended) {
            NetDisconnect(session, "Disconnected: " + session.connection.endReason, now);
            return;
        }
        RunSteps(session, now, gather);
    }
    // A datagram taken above may have closed the socket.
    if (session.phase != NetPhase::Idle)
        FlushUp(session, now);
}

// A DISCONNECT waits for no fake delay: the socket closes behind it.
void NetDisconnect(NetSession_t& session, const std::string& reason, net::Milliseconds now)
{
    if (session.phase == NetPhase::Idle)
        return;
    if (session.phase == NetPhase::Connected) {
        const std::vector<uint8_t> disconnect = net::BuildDisconnect(session.connection, reason);
        // Nothing acknowledges a DISCONNECT, so several copies go in case some are lost.
        for (int copy = 0; copy < net::DisconnectCopies; ++copy) {
            plat::SendDatagram(session.socket, session.server, disconnect);
            ClCountDatagram(session.client, disconnect.size(), true);
        }
    }
    Close(session, reason, now);
}

ChatVerdict NetSay(NetSession_t& session, std::string_view text, net::Milliseconds now)
{
    return SendChat(session, std::string(SayPrefix) + std::string(text), now);
}

ChatVerdict NetRename(NetSession_t& session, const std::string& name, net::Milliseconds now)
{
    const ChatVerdict verdict = SendChat(session, std::string(NamePrefix) + name, now);
    // A refused attempt leaves the old name, which is the one the server still knows.
    if (verdict == ChatVerdict::Sent)
        session.name = name;
    return verdict;
}

void SetNetFakes(NetSession_t& session, const NetFakes_t& fakes)
{
    // What is on its way keeps its time; the links' dice go on.
    session.fakes = fakes;
    // Both ways get the same settings, so a lag of 50 ms adds about 100 to the ping.
    session.up.settings = session.down.settings = LinkOf(fakes);
}

// Loss up stays 0 until more than 64 packets have gone, as none is settled before. Rates are
// averages since the connection began, not recent values.
NetStatus_t NetStatusOf(const NetSession_t& session, net::Milliseconds now)
{
    NetStatus_t status;
    status.pingMs = session.pingMs;
    if (session.upSettled)
        status.lossUp = static_cast<double>(session.upLost) / static_cast<double>(session.upSettled);
    if (session.downTaken) {
        // With first 10, latest 19 and 9 taken, 10 were expected and the loss is 0.1. Duplicates
        // or late packets from before the first could push it below 0, hence the floor.
        const double expected = session.downLatest - session.downFirst + 1.0;
        status.lossDown = std::max(0.0, 1 - static_cast<double>(session.downTaken) / expected);
    }
    // At least 1 ms, so a status asked at the moment of connecting does not divide by zero.
    const double seconds = std::max<double>(now - session.connectedAt, 1) / 1000.0;
    status.bytesUpPerSecond = static_cast<double>(session.client.stats.bytesUp) / seconds;
    status.bytesDownPerSecond = static_cast<double>(session.client.stats.bytesDown) / seconds;
    return status;
}
