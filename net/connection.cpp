// A packet is judged whole before anything is taken from it: a bad one changes nothing.
#include "net/connection.h"

#include "net/byte_stream.h"

namespace net {

namespace {

// The first reason stands: ending a connection again, by a repeated DISCONNECT or by silence,
// changes nothing.
void End(Connection_t& connection, std::string reason)
{
    if (connection.ended)
        return;
    connection.ended = true;
    connection.endReason = std::move(reason);
}

// The reads go unchecked because AtEnd judges them together: one failed read or one byte left over
// gives false. token and reason may already be written by then, so the caller must ignore them on
// false.
bool ReadDisconnect(std::span<const uint8_t> bytes, uint32_t& token, std::string& reason)
{
    ByteReader in(bytes);
    ReadKind(in, PacketKind::Disconnect);
    in.U32(token);
    in.Text(reason, MaxReasonBytes);
    return in.AtEnd();
}

}  // namespace

Connection_t OpenConnection(uint32_t token, Milliseconds now)
{
    Connection_t connection;
    connection.token = token;
    // Silence is counted from the opening; left at 0, a large clock value would end the connection
    // at the first CheckSilence.
    connection.lastHeard = now;
    return connection;
}

bool SendCommand(Connection_t& connection, std::string text)
{
    // A text too long costs only that command, while too many waiting ends the whole connection.
    // Both return false, so the caller tells them apart by connection.ended.
    switch (QueueCommand(connection.commands, std::move(text))) {
    case QueueResult::Queued:
        return true;
    case QueueResult::TooLong:
        return false;
    case QueueResult::TooMany:
        End(connection, "more than " + std::to_string(MaxOutstandingCommands) + " reliable commands unacknowledged");
        return false;
    }
    return false;
}

std::vector<uint8_t> BuildPacket(Connection_t& connection, std::span<const uint8_t> message)
{
    // Also keeps the room computed for PutCommands below from wrapping under zero.
    if (message.size() + ConnectedHeaderBytes > MaxPayloadBytes)
        return {};
    ConnectedPacket_t packet;
    // Sequences start at 1, since lastSent starts at 0. Every packet also carries what we have
    // received so far, as the latest sequence and the bits.
    packet.header = {connection.token, connection.lastSent + 1, connection.received.latest, connection.received.bits};
    PutCommands(connection.commands, MaxPayloadBytes - ConnectedHeaderBytes - message.size(), packet);
    packet.message = message;
    std::vector<uint8_t> bytes = WriteConnectedPacket(packet);
    // The number is used up only when a packet was really built; ReceivePacket refuses any
    // acknowledgement above lastSent.
    if (!bytes.empty())
        connection.lastSent = packet.header.sequence;
    return bytes;
}

// Every check comes before the first change to the connection, so a packet refused halfway leaves
// no trace. A new check belongs above MarkReceived.
PacketVerdict ReceivePacket(Connection_t& connection, std::span<const uint8_t> bytes, Milliseconds now,
                            Arrival_t& arrival)
{
    uint32_t token = 0;
    std::string reason;
    // Tried first, as a DISCONNECT has no sequence number. Each of its copies therefore returns
    // Disconnected again, and End ignores the later ones.
    if (ReadDisconnect(bytes, token, reason)) {
        if (token != connection.token)
            return PacketVerdict::WrongToken;
        End(connection, reason);
        return PacketVerdict::Disconnected;
    }
    ConnectedPacket_t packet;
    if (!ReadConnectedPacket(bytes, packet))
        return PacketVerdict::Malformed;
    if (packet.header.token != connection.token)
        return PacketVerdict::WrongToken;
    // Acknowledging a packet we never sent, or commands out of reach: not the peer's.
    if (packet.header.ack > connection.lastSent || !CommandsFit(connection.commands, packet))
        return PacketVerdict::Malformed;
    switch (CheckSequence(connection.received, packet.header.sequence)) {
    case SequenceVerdict::New:
        break;
    case SequenceVerdict::Repeated:
        return PacketVerdict::Repeated;
    case SequenceVerdict::TooOld:
        return PacketVerdict::TooOld;
    case SequenceVerdict::TooFar:
        return PacketVerdict::Malformed;
    }
    // Nothing below refuses the packet any more. The sequence is recorded here, and the next
    // BuildPacket reports it to the peer.
    MarkReceived(connection.received, packet.header.sequence);
    connection.lastHeard = now;
    arrival.header = packet.header;
    arrival.commands.clear();
    TakeCommands(connection.commands, packet, arrival.commands);
    // A view, not a copy: the received bytes must outlive the caller's use of arrival.message.
    arrival.message = packet.message;
    return PacketVerdict::Taken;
}

std::vector<uint8_t> BuildDisconnect(const Connection_t& connection, const std::string& reason)
{
    ByteWriter out(MaxPayloadBytes);
    WriteKind(out, PacketKind::Disconnect);
    out.U32(connection.token);
    // Cut to the limit ReadDisconnect enforces; a longer reason would make the peer refuse the
    // whole packet.
    out.Text(reason.substr(0, MaxReasonBytes));
    return out.Take();
}

bool CheckSilence(Connection_t& connection, Milliseconds now)
{
    // Exactly SilenceTimeout already counts as silence: last heard at 5000, the connection ends at
    // 15000. Later calls return true again until a packet is taken.
    if (now - connection.lastHeard < SilenceTimeout)
        return false;
    End(connection, "no packet for " + std::to_string(SilenceTimeout / 1000) + " seconds");
    return true;
}

}  // namespace net
