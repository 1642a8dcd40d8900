// Layout: kind, token, sequence, ack, ack bits, commands acked, first command, command
// count, the commands (a length byte each), then the message to the end.
#include "net/packet.h"

#include "net/byte_stream.h"
#include "net/reliable.h"

namespace net {

// Converts connected packets to and from bytes and keeps account of which sequences arrived. The
// writer and the reader must handle the fields in the same order, since nothing in the bytes names
// them. For incoming sequences, CheckSequence judges without changing the window and MarkReceived
// then records; the window's latest and bits have the same layout as the ack and ackBits that
// Acknowledges decodes.
std::vector<uint8_t> WriteConnectedPacket(const ConnectedPacket_t& packet)
{
    ByteWriter out(MaxPayloadBytes);
    WriteKind(out, PacketKind::Connected);
    out.U32(packet.header.token);
    out.U32(packet.header.sequence);
    out.U32(packet.header.ack);
    out.U32(packet.header.ackBits);
    out.U32(packet.commandsAcked);
    out.U32(packet.firstCommand);
    if (packet.commands.size() > MaxOutstandingCommands)
        return {};
    out.U8(static_cast<uint8_t>(packet.commands.size()));
    for (const std::string& command : packet.commands)
        out.Text(command);
    out.Bytes(packet.message);
    return out.Take();
}

bool ReadConnectedPacket(std::span<const uint8_t> bytes, ConnectedPacket_t& packet)
{
    if (bytes.size() > MaxPayloadBytes)
        return false;
    ByteReader in(bytes);
    ConnectedPacket_t read;
    uint8_t count = 0;
    ReadKind(in, PacketKind::Connected);
    in.U32(read.header.token);
    in.U32(read.header.sequence);
    in.U32(read.header.ack);
    in.U32(read.header.ackBits);
    in.U32(read.commandsAcked);
    in.U32(read.firstCommand);
    in.U8(count);
    // Sequence 0 is reserved: an ack of 0 means that nothing has arrived yet, so no packet may
    // carry it.
    if (count > MaxOutstandingCommands || read.header.sequence == 0)
        in.Fail();
    // After a failure no strings are made and the loop below does not run.
    read.commands.resize(in.Ok() ? count : 0);
    for (std::string& command : read.commands)
        in.Text(command, MaxCommandBytes);
    // The message is a span, not a copy: the received buffer must outlive the packet.
    read.message = in.Rest();
    if (!in.Ok())
        return false;
    packet = std::move(read);
    return true;
}

bool Acknowledges(const PacketHeader_t& header, uint32_t sequence)
{
    if (sequence == 0 || sequence > header.ack)
        return false;
    const uint32_t behind = header.ack - sequence;
    // With ack 10, sequence 7 is 3 behind and is told by bit 2. The range test comes first because
    // a shift by 32 or more is undefined.
    return behind == 0 || (behind <= 32 && (header.ackBits >> (behind - 1) & 1));
}

SequenceVerdict CheckSequence(const ReceivedWindow_t& window, uint32_t sequence)
{
    if (sequence > window.latest)
        return sequence - window.latest > MaxSequenceJump ? SequenceVerdict::TooFar : SequenceVerdict::New;
    const uint32_t behind = window.latest - sequence;
    if (behind == 0)
        return SequenceVerdict::Repeated;
    if (behind > 32)
        return SequenceVerdict::TooOld;
    return window.bits >> (behind - 1) & 1 ? SequenceVerdict::Repeated : SequenceVerdict::New;
}

void MarkReceived(ReceivedWindow_t& window, uint32_t sequence)
{
    if (sequence > window.latest) {
        // From latest 5 with bits 0b1 (4 arrived), sequence 8 is 3 ahead: the bits become 0b1100,
        // which stand for 5 and 4.
        const uint32_t ahead = sequence - window.latest;
        // The old latest becomes bit ahead - 1; sequence 0 was never sent.
        const uint64_t shifted = ahead >= 64 ? 0 : (uint64_t{window.bits} << 1 | (window.latest != 0)) << (ahead - 1);
        window.bits = static_cast<uint32_t>(shifted);
        window.latest = sequence;
        return;
    }
    const uint32_t behind = window.latest - sequence;
    if (behind >= 1 && behind <= 32)
        window.bits |= 1u << (behind - 1);
}

}  // namespace net
