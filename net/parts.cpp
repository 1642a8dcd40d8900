// Message numbers wrap at 2^16: "later" is within half the circle ahead.
#include "net/parts.h"

#include <algorithm>

#include "net/byte_stream.h"

namespace net {

namespace {

// Cuts a message into numbered parts and joins them again, whatever order the parts of one message
// arrive in. Each part repeats the message number and the count, so any of them can start a join.
// The joiner holds one message at a time, and this comparison decides whether another number
// replaces it: 2 is later than 65535, being 3 ahead on the circle.
bool IsLater(uint16_t number, uint16_t than)
{
    return number != than && static_cast<uint16_t>(number - than) < 0x8000;
}

}  // namespace

std::vector<std::vector<uint8_t>> SplitMessage(std::span<const uint8_t> message, uint16_t number, size_t partBytes)
{
    if (partBytes <= PartHeaderBytes)
        return {};
    const size_t room = partBytes - PartHeaderBytes;
    // Rounds up: 250 bytes with room for 100 make 3 parts, the last of 50. An empty message still
    // takes one part, so that the other side sees it complete.
    const size_t count = message.empty() ? 1 : (message.size() + room - 1) / room;
    if (count > MaxParts)
        return {};
    std::vector<std::vector<uint8_t>> parts;
    for (size_t index = 0; index < count; ++index) {
        ByteWriter out(partBytes);
        out.U16(number);
        out.U8(static_cast<uint8_t>(index));
        out.U8(static_cast<uint8_t>(count));
        out.Bytes(message.subspan(index * room, std::min(room, message.size() - index * room)));
        parts.push_back(out.Take());
    }
    return parts;
}

PartVerdict JoinPart(PartJoiner_t& joiner, std::span<const uint8_t> part, std::vector<uint8_t>& message)
{
    ByteReader in(part);
    uint16_t number = 0;
    uint8_t index = 0, count = 0;
    in.U16(number);
    in.U8(index);
    in.U8(count);
    const std::span<const uint8_t> bytes = in.Rest();
    // Past this test index is below 32, which both the shift and the access to parts below rely
    // on.
    if (!in.Ok() || count == 0 || count > MaxParts || index >= count)
        return PartVerdict::Malformed;
    const bool current = joiner.started && number == joiner.number;
    if (current && joiner.complete)
        return PartVerdict::Stale;
    if (current && count != joiner.count)
        return PartVerdict::Malformed;
    if (joiner.started && !current && !IsLater(number, joiner.number))
        return PartVerdict::Stale;
    // Parts of the unfinished older message are dropped here.
    if (!current)
        joiner = {true, false, number, count, 0, std::vector<std::vector<uint8_t>>(count)};
    joiner.parts[index].assign(bytes.begin(), bytes.end());
    joiner.arrived |= 1u << index;
    // Three parts need the mask 0b111. A count of 32 has its own case, since shifting a 32-bit
    // value by 32 is undefined.
    if (joiner.arrived != (count == 32 ? ~0u : (1u << count) - 1))
        return PartVerdict::Waiting;
    message.clear();
    for (const std::vector<uint8_t>& piece : joiner.parts)
        message.insert(message.end(), piece.begin(), piece.end());
    joiner.complete = true;
    joiner.parts.clear();
    return PartVerdict::Complete;
}

}  // namespace net
