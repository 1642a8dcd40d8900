// One end of a connection after the handshake: the packets it builds and takes, its
// reliable commands, and how it ends (a DISCONNECT, too many commands waiting, or
// silence). Pure functions over the time the caller passes; no sockets.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/packet.h"
#include "net/protocol.h"
#include "net/reliable.h"

namespace net {

// A peer not heard for this long is gone.
constexpr Milliseconds SilenceTimeout = 10'000;
// A DISCONNECT goes this many times, since any one of them may be lost.
constexpr int DisconnectCopies = 3;
constexpr size_t MaxReasonBytes = 128;

struct Connection_t {
    uint32_t token = 0;
    uint32_t lastSent = 0;  // the sequence of our latest packet
    ReceivedWindow_t received;
    ReliableStream_t commands;
    Milliseconds lastHeard = 0;
    bool ended = false;
    std::string endReason;  // why, once ended
    bool operator==(const Connection_t&) const = default;
};

Connection_t OpenConnection(uint32_t token, Milliseconds now);

// Queues a reliable command. A text above MaxCommandBytes is refused (false); one more
// than MaxOutstandingCommands waiting ends the connection with the reason.
bool SendCommand(Connection_t& connection, std::string text);

// The next packet: header, every waiting command that fits beside message, then
// message. Empty when message leaves no room for the header.
std::vector<uint8_t> BuildPacket(Connection_t& connection, std::span<const uint8_t> message);

enum class PacketVerdict { Taken, Malformed, WrongToken, Repeated, TooOld, Disconnected };
// What arrived in a packet Taken: its header, the commands now delivered, its message.
struct Arrival_t {
    PacketHeader_t header;
    std::vector<std::string> commands;
    std::span<const uint8_t> message;
};
// Takes a packet from the peer. Only Taken and Disconnected change the connection; a
// packet with any other verdict is dropped whole.
PacketVerdict ReceivePacket(Connection_t& connection, std::span<const uint8_t> bytes, Milliseconds now,
                            Arrival_t& arrival);

// A DISCONNECT with the reason (cut to MaxReasonBytes); send it DisconnectCopies times.
std::vector<uint8_t> BuildDisconnect(const Connection_t& connection, const std::string& reason);

// Whether the peer has been silent for SilenceTimeout; ends the connection then.
bool CheckSilence(Connection_t& connection, Milliseconds now);

}  // namespace net
