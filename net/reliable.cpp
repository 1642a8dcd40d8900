// Numbers are per stream and never wrap in a match: 2^32 commands are years of chat.
#include "net/reliable.h"

namespace net {

// Queues outgoing commands until the peer acknowledges them and delivers incoming ones once, in
// order. PutCommands copies without removing, so a lost packet is made good by the next; only an
// acknowledgement in TakeCommands shortens the queue. CommandsFit must accept a packet before
// TakeCommands gets it.
QueueResult QueueCommand(ReliableStream_t& stream, std::string text)
{
    if (text.size() > MaxCommandBytes)
        return QueueResult::TooLong;
    if (stream.unacknowledged.size() >= MaxOutstandingCommands)
        return QueueResult::TooMany;
    stream.unacknowledged.push_back(std::move(text));
    return QueueResult::Queued;
}

void PutCommands(const ReliableStream_t& stream, size_t room, ConnectedPacket_t& packet)
{
    packet.commandsAcked = stream.delivered;
    packet.firstCommand = stream.acknowledged + 1;
    packet.commands.clear();
    for (const std::string& command : stream.unacknowledged) {
        // Stops at the first that does not fit instead of skipping it, since the numbers are
        // implied by position. The extra 1 is the length byte.
        if (command.size() + 1 > room)
            break;
        room -= command.size() + 1;
        packet.commands.push_back(command);
    }
}

bool CommandsFit(const ReliableStream_t& stream, const ConnectedPacket_t& packet)
{
    const uint64_t sent = uint64_t{stream.acknowledged} + stream.unacknowledged.size();
    if (packet.commandsAcked > sent)
        return false;
    if (packet.commands.empty())
        return true;
    return packet.firstCommand != 0 && packet.firstCommand <= uint64_t{stream.delivered} + 1;
}

void TakeCommands(ReliableStream_t& stream, const ConnectedPacket_t& packet, std::vector<std::string>& delivered)
{
    // CommandsFit has bounded commandsAcked, so the queue cannot run empty here; an older
    // acknowledgement removes nothing.
    while (stream.acknowledged < packet.commandsAcked) {
        stream.unacknowledged.pop_front();
        ++stream.acknowledged;
    }
    for (size_t i = 0; i < packet.commands.size(); ++i) {
        // With 5 delivered, a packet holding 4, 5 and 6 adds only 6.
        if (uint64_t{packet.firstCommand} + i == uint64_t{stream.delivered} + 1) {
            delivered.push_back(packet.commands[i]);
            ++stream.delivered;
        }
    }
}

}  // namespace net
