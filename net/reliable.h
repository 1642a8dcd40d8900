// The reliable command stream of a connection, one each way: short texts (chat, names,
// joins, kicks) numbered from 1. The sender repeats every command not yet acknowledged in
// each packet, oldest first, as many as fit; the receiver delivers each once, in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/packet.h"

namespace net {

constexpr size_t MaxOutstandingCommands = 64;
constexpr size_t MaxCommandBytes = 255;

struct ReliableStream_t {
    std::deque<std::string> unacknowledged;  // ours: the first is number acknowledged + 1
    uint32_t acknowledged = 0;               // the latest of ours the peer has received
    uint32_t delivered = 0;                  // the latest of the peer's we delivered
    bool operator==(const ReliableStream_t&) const = default;
};

enum class QueueResult { Queued, TooLong, TooMany };
// Adds a command to send. TooLong above MaxCommandBytes; TooMany when
// MaxOutstandingCommands are already waiting for their acknowledgement.
QueueResult QueueCommand(ReliableStream_t& stream, std::string text);

// Fills packet's commands from the stream, oldest first, as many as fit in room bytes,
// and its acknowledgement of the peer's.
void PutCommands(const ReliableStream_t& stream, size_t room, ConnectedPacket_t& packet);
// Whether what packet says of the commands could come from the peer: it acknowledges no
// command we never sent, and its commands leave no gap after those delivered.
bool CommandsFit(const ReliableStream_t& stream, const ConnectedPacket_t& packet);
// Takes a packet's acknowledgement and appends its commands not delivered yet, in order.
// The packet must fit (CommandsFit).
void TakeCommands(ReliableStream_t& stream, const ConnectedPacket_t& packet, std::vector<std::string>& delivered);

}  // namespace net
