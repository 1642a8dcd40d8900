// Connected packets: the header every packet of a connection carries (its token, its
// sequence number, and which of the peer's packets arrived), and the window that tells a
// new packet from a repeated or a stale one.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace net {

struct PacketHeader_t {
    uint32_t token = 0;     // the connection's, given in ACCEPT
    uint32_t sequence = 0;  // this packet's; the first is 1
    uint32_t ack = 0;       // the latest of the peer's sequences received (0: none yet)
    uint32_t ackBits = 0;   // bit i: ack - 1 - i was received too
    bool operator==(const PacketHeader_t&) const = default;
};

// A connected packet as read: the header, the reliable commands (see reliable.h) and
// the message they carry beside them (a snapshot, inputs), which the net layer does not read.
struct ConnectedPacket_t {
    PacketHeader_t header;
    uint32_t commandsAcked = 0;  // the sender's latest in-order command received from us
    uint32_t firstCommand = 0;   // the number of commands[0]
    std::vector<std::string> commands;
    std::span<const uint8_t> message;
};

// What a connected packet takes before its commands and message: kind, token, sequence,
// ack, ack bits, commands acked, first command, command count.
constexpr size_t ConnectedHeaderBytes = 1 + 4 * 6 + 1;

// The bytes of packet; empty when they would exceed MaxPayloadBytes.
std::vector<uint8_t> WriteConnectedPacket(const ConnectedPacket_t& packet);
// False when bytes are not one whole connected packet within the protocol's limits.
bool ReadConnectedPacket(std::span<const uint8_t> bytes, ConnectedPacket_t& packet);

// Whether a packet with this header tells that our packet `sequence` arrived.
bool Acknowledges(const PacketHeader_t& header, uint32_t sequence);

// The peer's sequences received lately: the latest and the 32 before it.
struct ReceivedWindow_t {
    uint32_t latest = 0;
    uint32_t bits = 0;
    bool operator==(const ReceivedWindow_t&) const = default;
};
// A peer never runs this far ahead of what arrived: a larger jump is not its packet.
constexpr uint32_t MaxSequenceJump = 1 << 16;
enum class SequenceVerdict { New, Repeated, TooOld, TooFar };
SequenceVerdict CheckSequence(const ReceivedWindow_t& window, uint32_t sequence);
// Records a sequence CheckSequence found New.
void MarkReceived(ReceivedWindow_t& window, uint32_t sequence);

}  // namespace net
