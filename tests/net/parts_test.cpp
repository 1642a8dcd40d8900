// Messages in parts: split, carried in any order with repeats, and joined again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/byte_stream.h"
#include "net/parts.h"
#include "net/protocol.h"

namespace {

using net::PartVerdict;

// The i * 7 alone would repeat every 256 bytes. Adding i / 256 shifts each block by one, so byte 0
// is 0 and byte 256 is 1, and parts joined in the wrong place change the result.
std::vector<uint8_t> Message(size_t size)
{
    std::vector<uint8_t> message(size);
    for (size_t i = 0; i < size; ++i)
        message[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return message;
}

TEST(Parts, AMessageComesBackWhateverTheOrderOfItsParts)
{
    const size_t room = net::MaxPayloadBytes - net::PartHeaderBytes;
    // The sizes sit at the edges: nothing, one byte, exactly one full part, one byte into a
    // second, several parts, and the most that MaxParts can carry.
    for (size_t size : {size_t{0}, size_t{1}, room, room + 1, size_t{5000}, room * net::MaxParts}) {
        const std::vector<uint8_t> message = Message(size);
        std::vector<std::vector<uint8_t>> parts = net::SplitMessage(message, 40, net::MaxPayloadBytes);
        // The division rounds up, so room gives 1 and room + 1 gives 2. An empty message would
        // give 0 but still travels as one part, or the receiver would never hear of it.
        ASSERT_EQ(parts.size(), std::max<size_t>(1, (size + room - 1) / room)) << size;
        for (const std::vector<uint8_t>& part : parts)
            EXPECT_LE(part.size(), net::MaxPayloadBytes);
        // The last first, and the first twice.
        std::reverse(parts.begin(), parts.end());
        // After the reverse, back() is the first part, and a copy of it goes into the middle:
        // three parts become 3, 1, 2, 1.
        parts.insert(parts.begin() + parts.size() / 2, parts.back());
        net::PartJoiner_t joiner;
        std::vector<uint8_t> joined;
        // Starting from Malformed makes an empty list of parts fail below instead of passing
        // unnoticed.
        PartVerdict last = PartVerdict::Malformed;
        for (const std::vector<uint8_t>& part : parts) {
            last = net::JoinPart(joiner, part, joined);
            if (last == PartVerdict::Complete)
                break;
            EXPECT_EQ(last, PartVerdict::Waiting) << size;
        }
        ASSERT_EQ(last, PartVerdict::Complete) << size;
        EXPECT_EQ(joined, message) << size;
        // The joiner remembers the number it has finished, so a late repeat cannot start the same
        // message again.
        EXPECT_EQ(net::JoinPart(joiner, parts.front(), joined), PartVerdict::Stale) << "a repeat after the end";
    }
}

TEST(Parts, AMessageOfTooManyPartsIsNotSplit)
{
    const size_t room = net::MaxPayloadBytes - net::PartHeaderBytes;
    // One byte over the limit would need MaxParts + 1 parts. An empty list is how SplitMessage
    // refuses, which is distinct from the single part of an empty message.
    EXPECT_TRUE(net::SplitMessage(Message(room * net::MaxParts + 1), 1, net::MaxPayloadBytes).empty());
    // A part no larger than its header has no room for content, so no number of parts would do.
    EXPECT_TRUE(net::SplitMessage(Message(10), 1, net::PartHeaderBytes).empty());
}

TEST(Parts, ALaterMessageReplacesAnUnfinishedOneAndAnEarlierOneIsStale)
{
    const std::vector<uint8_t> older = Message(3000), newer = Message(2000);
    // Numbers are 16 bits and wrap, so 2 comes 3 after 65535. The older message needs three parts
    // and the newer two, which leaves both unfinished after their first.
    const auto olderParts = net::SplitMessage(older, 65535, 1200), newerParts = net::SplitMessage(newer, 2, 1200);
    net::PartJoiner_t joiner;
    std::vector<uint8_t> joined;
    EXPECT_EQ(net::JoinPart(joiner, olderParts[0], joined), PartVerdict::Waiting);
    EXPECT_EQ(net::JoinPart(joiner, newerParts[0], joined), PartVerdict::Waiting) << "2 follows 65535";
    EXPECT_EQ(net::JoinPart(joiner, olderParts[1], joined), PartVerdict::Stale);
    // The stale part in between must not have disturbed the newer message, which is now complete
    // with its own two parts.
    EXPECT_EQ(net::JoinPart(joiner, newerParts[1], joined), PartVerdict::Complete);
    EXPECT_EQ(joined, newer);
}

TEST(Parts, MalformedPartsAreRefusedAndChangeNothing)
{
    const auto parts = net::SplitMessage(Message(3000), 9, 1200);
    // Writes a part by hand, header fields in their order on the wire and then one byte of
    // content, since SplitMessage would not produce these bad counts and indexes.
    auto part = [](uint16_t number, uint8_t index, uint8_t count) {
        net::ByteWriter out(16);
        out.U16(number);
        out.U8(index);
        out.U8(count);
        out.U8(0xaa);
        return out.Take();
    };
    // The parts carry number 9, like the message in progress, so they are judged as parts of it.
    // That message has three parts, which makes a count of 4 a contradiction.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short", {9, 0, 0}},
        {"no parts", part(9, 0, 0)},
        {"too many parts", part(9, 0, net::MaxParts + 1)},
        {"an index past the count", part(9, 3, 3)},
        {"a count that changed", part(9, 1, 4)},
    };
    for (const auto& c : cases) {
        net::PartJoiner_t joiner;
        // The marker byte shows that a refused part leaves the output alone, just as the arrived
        // and number checks do for the joiner.
        std::vector<uint8_t> joined = {1};
        ASSERT_EQ(net::JoinPart(joiner, parts[0], joined), PartVerdict::Waiting);
        const uint32_t arrived = joiner.arrived;
        EXPECT_EQ(net::JoinPart(joiner, c.bytes, joined), PartVerdict::Malformed) << c.what;
        EXPECT_EQ(joiner.arrived, arrived) << c.what;
        EXPECT_EQ(joiner.number, 9) << c.what;
        EXPECT_EQ(joined, std::vector<uint8_t>{1}) << c.what;
    }
}

}  // namespace
