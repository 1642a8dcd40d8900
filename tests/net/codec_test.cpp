// The byte streams, the keyed hash and the connected packet: round trips, and packets
// that must be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/byte_stream.h"
#include "net/packet.h"
#include "net/reliable.h"
#include "net/siphash.h"

namespace {

using net::ByteReader;
using net::ByteWriter;
using net::ConnectedPacket_t;

// Checks the wire format from the bottom up: single values and texts, then SipHash-2-4, then whole
// connected packets, then the window that judges arriving sequence numbers. A reader that fails
// stays failed and an overfull writer gives nothing; the packet functions answer a refusal with an
// empty vector or false, so many cases sit right at a limit or just past it. Packet() builds the
// packets that the round trips and the refusals share. The window cases depend on their order,
// since what was marked earlier decides the verdict on a later sequence.
TEST(ByteStream, ValuesComeBackAsWrittenInLittleEndianOrder)
{
    ByteWriter out(64);
    out.U8(0xab);
    out.U16(0x1234);
    out.U32(0xdeadbeef);
    out.U64(0x0102030405060708ull);
    out.Text("rocket");
    const std::vector<uint8_t> bytes = out.Take();
    // 22 bytes: the text takes one byte for its length ahead of its 6 letters. Numbers start with
    // their low byte, so 0x34 follows the U8 directly and 0xef opens the U32 at offset 3.
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 8 + 1 + 6);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[3], 0xef);

    ByteReader in(bytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    std::string text;
    // The reads must follow the order of the writes, which && keeps by going left to right. The
    // limit of 6 equals the length of "rocket": a text exactly at its limit is accepted.
    EXPECT_TRUE(in.U8(u8) && in.U16(u16) && in.U32(u32) && in.U64(u64) && in.Text(text, 6));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(u8, 0xab);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0xdeadbeefu);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(text, "rocket");
}

TEST(ByteStream, AFailedReadPoisonsEveryLaterRead)
{
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ByteReader in(bytes);
    // Four bytes are wanted and three are there. Starting at 7 shows that a failed read leaves its
    // target alone rather than zeroing it or filling part of it.
    uint32_t value = 7;
    EXPECT_FALSE(in.U32(value));
    EXPECT_EQ(value, 7u);
    uint8_t small = 0;
    EXPECT_FALSE(in.U8(small)) << "three bytes are left, but the reader has failed";
    EXPECT_FALSE(in.Ok());
    EXPECT_TRUE(in.Rest().empty());
}

TEST(ByteStream, ATextLongerThanAllowedOrThanWhatIsLeftFails)
{
    const std::vector<uint8_t> claimsFive = {5, 'a', 'b'};
    std::string text;
    EXPECT_FALSE(ByteReader(claimsFive).Text(text, 255));
    // The same four bytes fail under a limit of 2 and pass under 3, so here the limit alone
    // decides, not a shortage of bytes.
    const std::vector<uint8_t> three = {3, 'a', 'b', 'c'};
    EXPECT_FALSE(ByteReader(three).Text(text, 2));
    EXPECT_TRUE(ByteReader(three).Text(text, 3));
}

TEST(ByteStream, AWriterPastItsCapacityGivesNothing)
{
    // The first U16 takes 2 of the 3 bytes and the second would bring the total to 4. Take() then
    // returns nothing at all, not even the two bytes that did fit.
    ByteWriter out(3);
    out.U16(1);
    out.U16(2);
    EXPECT_FALSE(out.Ok());
    EXPECT_TRUE(out.Take().empty());
    // 300 bytes have room for this text; it fails because its length, 256, does not fit the single
    // length byte, which ends at 255.
    ByteWriter texts(300);
    texts.Text(std::string(256, 'x'));
    EXPECT_FALSE(texts.Ok());
}

// The reference vectors of the SipHash paper: key 00 01 .. 0f, message 00 01 .. (n - 1).
TEST(SipHash, MatchesTheReferenceVectors)
{
    net::SipKey_t key;
    for (uint8_t i = 0; i < 16; ++i)
        key[i] = i;
    std::vector<uint8_t> message;
    for (uint8_t i = 0; i < 15; ++i)
        message.push_back(i);
    // Each length takes a prefix of the one message. Length 0 hashes only the closing block, and
    // 15 is one full 8-byte block plus the longest possible tail, 7 bytes.
    const struct {
        size_t length;
        uint64_t hash;
    } vectors[] = {{0, 0x726fdb47dd0e0e31ull}, {1, 0x74f839c593dc67fdull}, {15, 0xa129ca6149be45e5ull}};
    for (const auto& v : vectors)
        EXPECT_EQ(net::SipHash24(key, std::span(message).first(v.length)), v.hash) << v.length << " bytes";
}

// Fills each field with a value of its own, so that two fields swapped on the wire would not
// compare equal. The acknowledgement bits have the highest and the lowest set, which shows a shift
// or a cut at either end. The sequence must be at least 1 here, as the acknowledged one is set to
// one less.
ConnectedPacket_t Packet(uint32_t sequence, std::vector<std::string> commands, const std::vector<uint8_t>& message)
{
    ConnectedPacket_t packet;
    packet.header = {0x5eed1234, sequence, sequence - 1, 0x80000001u};
    packet.commandsAcked = 3;
    packet.firstCommand = 9;
    packet.commands = std::move(commands);
    packet.message = message;
    return packet;
}

TEST(ConnectedPacket, RoundTrips)
{
    // "filling" leaves exactly 4 bytes beside the header and itself: the length byte and three
    // letters of "abc". That packet therefore ends right at MaxPayloadBytes.
    const std::vector<uint8_t> none, snapshot(200, 0x5a),
        filling(net::MaxPayloadBytes - net::ConnectedHeaderBytes - 4, 1);
    const struct {
        const char* what;
        ConnectedPacket_t packet;
    } cases[] = {
        {"empty", Packet(1, {}, none)},
        {"a message alone", Packet(2, {}, snapshot)},
        {"commands and a message", Packet(77, {"say hello", "", std::string(255, 'n')}, snapshot)},
        {"64 commands", Packet(5, std::vector<std::string>(64, "kick 3"), none)},
        {"up to the cap", Packet(6, {"abc"}, filling)},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = net::WriteConnectedPacket(c.packet);
        ASSERT_FALSE(bytes.empty()) << c.what;
        EXPECT_LE(bytes.size(), net::MaxPayloadBytes) << c.what;
        ConnectedPacket_t read;
        ASSERT_TRUE(net::ReadConnectedPacket(bytes, read)) << c.what;
        EXPECT_EQ(read.header, c.packet.header) << c.what;
        EXPECT_EQ(read.commandsAcked, c.packet.commandsAcked) << c.what;
        EXPECT_EQ(read.firstCommand, c.packet.firstCommand) << c.what;
        EXPECT_EQ(read.commands, c.packet.commands) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(read.message.begin(), read.message.end()),
                  std::vector<uint8_t>(c.packet.message.begin(), c.packet.message.end()))
            << c.what;
    }
}

TEST(ConnectedPacket, NothingPastTheCapIsWritten)
{
    // One byte more than fits behind the header, with no commands at all.
    const std::vector<uint8_t> tooLong(net::MaxPayloadBytes - net::ConnectedHeaderBytes + 1, 0);
    EXPECT_TRUE(net::WriteConnectedPacket(Packet(1, {}, tooLong)).empty());
    // 65 commands of one letter take only 130 bytes, fewer than the 448 of the 64 commands that
    // round-trip above, so it is the count that is refused.
    EXPECT_TRUE(net::WriteConnectedPacket(Packet(1, std::vector<std::string>(65, "x"), {})).empty());
}

TEST(ConnectedPacket, MalformedPacketsAreRefusedAndLeaveTheResultAlone)
{
    const std::vector<uint8_t> message = {1, 2, 3};
    const std::vector<uint8_t> good = net::WriteConnectedPacket(Packet(4, {"say hi"}, message));
    // The command count is the last byte of the fixed header. The byte after it is the length of
    // the first command, which the case with 200 overwrites although only 9 bytes follow.
    const size_t countAt = net::ConnectedHeaderBytes - 1;
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> overCap(net::MaxPayloadBytes + 1, 0);
    overCap[0] = static_cast<uint8_t>(net::PacketKind::Connected);
    // With a count of 5, "say hi" is read first and the message bytes 1, 2, 3 are then taken for
    // commands: length 1 with the byte 2 as its text, then length 3 with nothing behind it.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"the kind alone", {static_cast<uint8_t>(net::PacketKind::Connected)}},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"cut before the count", std::vector<uint8_t>(good.begin(), good.begin() + countAt)},
        {"another kind", with(0, static_cast<uint8_t>(net::PacketKind::Hello))},
        {"sequence 0", [&] {
             // The sequence lies at bytes 5 to 8, after the kind byte and the four bytes of the
             // token.
             std::vector<uint8_t> bytes = good;
             for (int i = 5; i < 9; ++i)
                 bytes[i] = 0;
             return bytes;
         }()},
        {"65 commands", with(countAt, 65)},
        {"more commands than there are bytes", with(countAt, 5)},
        {"a command longer than what is left", with(countAt + 1, 200)},
        {"longer than the cap", overCap},
    };
    for (const auto& c : cases) {
        // Filled anew for each case, so that a reader storing fields before it has checked the
        // whole packet would overwrite 99 or "kept".
        ConnectedPacket_t read = Packet(99, {"kept"}, message);
        EXPECT_FALSE(net::ReadConnectedPacket(c.bytes, read)) << c.what;
        EXPECT_EQ(read.header.sequence, 99u) << c.what;
        EXPECT_EQ(read.commands, std::vector<std::string>{"kept"}) << c.what;
    }
}

TEST(ReceivedWindow, TellsNewPacketsFromRepeatedAndStaleOnes)
{
    net::ReceivedWindow_t window;
    // Once 40 is the latest, 8 is 32 behind and still new, while 7 is 33 behind and too old. The
    // sequence one past the permitted jump must leave no trace: had it become the latest, 41 would
    // no longer be new.
    const struct {
        uint32_t sequence;
        net::SequenceVerdict verdict;
    } arrivals[] = {
        {1, net::SequenceVerdict::New},      {3, net::SequenceVerdict::New},
        {2, net::SequenceVerdict::New},      {3, net::SequenceVerdict::Repeated},
        {1, net::SequenceVerdict::Repeated}, {40, net::SequenceVerdict::New},
        {8, net::SequenceVerdict::New},      {7, net::SequenceVerdict::TooOld},
        {8, net::SequenceVerdict::Repeated}, {40 + net::MaxSequenceJump + 1, net::SequenceVerdict::TooFar},
        {41, net::SequenceVerdict::New},
    };
    for (const auto& a : arrivals) {
        const net::SequenceVerdict verdict = net::CheckSequence(window, a.sequence);
        EXPECT_EQ(verdict, a.verdict) << "sequence " << a.sequence;
        // Checking and marking are separate steps; only a sequence judged new may be marked.
        if (verdict == net::SequenceVerdict::New)
            net::MarkReceived(window, a.sequence);
    }
    EXPECT_EQ(window.latest, 41u);
    // 40 and 8 (33 behind 41 is out of the window: 8 has fallen off).
    EXPECT_EQ(window.bits, 1u);
}

TEST(ReceivedWindow, AcknowledgesWhatArrivedAndNothingElse)
{
    net::ReceivedWindow_t window;
    for (uint32_t sequence : {1u, 2u, 4u, 10u, 30u, 42u})
        net::MarkReceived(window, sequence);
    const net::PacketHeader_t header = {1, 1, window.latest, window.bits};
    // With 42 the latest, 10 is 32 behind and holds the last place in the window; 4 is 38 behind
    // and lost. Going on to 50 also checks that sequences still to come are not acknowledged.
    for (uint32_t sequence = 0; sequence <= 50; ++sequence) {
        const bool arrived = sequence == 10 || sequence == 30 || sequence == 42;  // 1, 2, 4: more than 32 behind
        EXPECT_EQ(net::Acknowledges(header, sequence), arrived) << sequence;
    }
}

}  // namespace
