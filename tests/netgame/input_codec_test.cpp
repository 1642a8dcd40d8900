// Step inputs through their bytes: packets come back as written, a step like the one
// before (its mouse motion too) costs a byte, the server turns by the degrees the client's
// own step did, and a malformed packet is refused with nothing changed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "Zandor_usercmd.h"
#include "Zandor_wire.h"

namespace {

// The values go in field order, so the second one, a literal 0, is the tapped buttons; a test that
// wants a tap sets it afterwards. The closing braces leave the walking speeds at their defaults,
// which the codec accepts, as the round trips show.
InputStep_t Step(uint8_t held, int32_t dx = 0, int32_t dy = 0, float sensitivity = 3, std::vector<LocalAction> actions = {})
{
    return {held, 0, dx, dy, sensitivity, std::move(actions), {}};
}

// Forward and left are held together so that both speeds matter to the step. A speed of 0 can be
// built here but not written: the writer's test uses Walking(0, 480) as a refused packet.
InputStep_t Walking(int32_t forward, int32_t side)
{
    InputStep_t step = Step(ButtonMoveForward | ButtonMoveLeft);
    step.speeds = {forward, side};
    return step;
}

struct RoundTrip_t {
    const char* name;
    InputPacket_t packet;
};

TEST(InputCodec, PacketsComeBackAsWritten)
{
    // The attack is tapped but not held, and it stands between two still steps below. The bytes
    // have to bring both button sets in and then clear them again.
    InputStep_t tapped = Step(ButtonMoveForward);
    tapped.tapped = ButtonAttack;
    // The steady turn walks through the ways an axis can go: the second step repeats both axes,
    // the third changes only dy from -1 to 2, the fourth stops dx while dy repeats, the fifth
    // stops both and the sixth starts dx again from rest. The cases at a limit have partners just
    // past it among the refused packets.
    const RoundTrip_t cases[] = {
        {"one still step", {0, 1, {Step(0)}}},
        {"the most steps", {77, 4000, std::vector<InputStep_t>(MaxInputSteps, Step(ButtonMoveLeft | ButtonAttack, 5, -2))}},
        {"a tap", {9, 10, {Step(0), tapped, Step(0)}}},
        {"actions in order", {9, 10, {Step(0, 0, 0, 3, {LocalAction::Jump, LocalAction::Kill, LocalAction::Respawn})}}},
        {"a steady turn, a change of it and a stop", {0, 5, {Step(0, 4, -1), Step(0, 4, -1), Step(0, 4, 2), Step(0, 0, 2), Step(0), Step(0, -4, 0)}}},
        {"the widest mouse motion", {0, 5, {Step(0, MaxMouseCounts, -MaxMouseCounts)}}},
        {"the sensitivity's range", {0, 5, {Step(0, 1, 0, LowestSensitivity), Step(0, 1, 0, HighestSensitivity)}}},
        {"walking speeds across their range", {0, 5, {Walking(1, 1000), Walking(1000, 1), Step(0)}}},
        {"the most actions", {0, 5, {Step(0, 0, 0, 3, std::vector<LocalAction>(MaxInputActions, LocalAction::Jump))}}},
        {"the last steps there are", {UINT32_MAX, UINT32_MAX - MaxInputSteps, {Step(0), Step(1)}}},
    };
    for (const RoundTrip_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes are the writer's refusal, so the case stops there and does not go on to
        // blame the reader.
        const std::vector<uint8_t> bytes = WriteInputPacket(c.packet);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LE(bytes.size(), MaxMessageBytes);
        InputPacket_t read;
        ASSERT_TRUE(ReadInputPacket(bytes, read));
        // The whole packet is compared, so a lost acknowledgement or first step shows as much as a
        // lost input.
        EXPECT_EQ(read, c.packet);
    }
}

TEST(InputCodec, AStepLikeTheOneBeforeTakesOneByte)
{
    // Two steps are the baseline: the first pays for all that differs from a fresh start, and the
    // second is already a repeat. Each further step may then add one byte. The count is a single
    // byte whatever its value, so the opening does not grow.
    InputPacket_t packet{0, 100, std::vector<InputStep_t>(2, Step(ButtonMoveForward))};
    const size_t two = WriteInputPacket(packet).size();
    packet.steps.resize(MaxInputSteps, Step(ButtonMoveForward));
    EXPECT_EQ(WriteInputPacket(packet).size(), two + MaxInputSteps - 2);
    InputPacket_t faster{0, 100, std::vector<InputStep_t>(2, Walking(350, 400))};
    const size_t twoFaster = WriteInputPacket(faster).size();
    faster.steps.resize(MaxInputSteps, Walking(350, 400));
    EXPECT_EQ(WriteInputPacket(faster).size(), twoFaster + MaxInputSteps - 2) << "speeds go when they change";
    // A motion of 300 counts does not fit in one byte, so a repeat that wrote its counts out again
    // would break the sum.
    InputPacket_t turning{0, 100, std::vector<InputStep_t>(2, Step(ButtonMoveForward, 300, -2))};
    const size_t twoTurning = WriteInputPacket(turning).size();
    turning.steps.resize(MaxInputSteps, Step(ButtonMoveForward, 300, -2));
    EXPECT_EQ(WriteInputPacket(turning).size(), twoTurning + MaxInputSteps - 2) << "a steady turn's counts go once";
}

TEST(InputCodec, TheServerTurnsAsTheClientsStepDid)
{
    // Exact bits are compared, with no tolerance, because server and client must reach the same
    // float from the same counts. Counts of 1 at sensitivity 3 are 0.09 degrees; a dy of 13 at
    // sensitivity 7 is -2.73 degrees of pitch. With a dy of 0 the expected pitch is minus zero,
    // which the bits tell apart from plus zero.
    const struct {
        int32_t dx, dy;
        float sensitivity;
    } cases[] = {{1, 0, 3}, {-7, 13, 7}, {123, -456, 2.5f}, {MaxMouseCounts, -1, 25}};
    for (const auto& c : cases) {
        const StepInput_t input = ToStepInput(Step(ButtonAttack, c.dx, c.dy, c.sensitivity, {LocalAction::Jump}));
        // The order of the multiplications matters to the last bit: sensitivity by 0.03 first,
        // then the counts by the result.
        const float turn = c.sensitivity * 0.03f;  // the game's degrees a pixel at sensitivity 1
        EXPECT_EQ(std::bit_cast<uint32_t>(input.yawTurn), std::bit_cast<uint32_t>(static_cast<float>(c.dx) * turn));
        EXPECT_EQ(std::bit_cast<uint32_t>(input.pitchTurn), std::bit_cast<uint32_t>(-static_cast<float>(c.dy) * turn));
        EXPECT_EQ(input.held, ButtonAttack);
        EXPECT_EQ(input.actions, std::vector<LocalAction>{LocalAction::Jump});
    }
}

TEST(InputCodec, AWriterRefusesWhatNoReaderTakes)
{
    // In order: no steps, one step too many, a sensitivity that is not a number, a button bit that
    // does not exist, a motion one count too wide, a speed of nothing, a speed above the range,
    // and a second step whose number would wrap from UINT32_MAX to 0.
    const InputPacket_t cases[] = {
        {0, 1, {}},
        {0, 1, std::vector<InputStep_t>(MaxInputSteps + 1, Step(0))},
        {0, 1, {Step(0, 0, 0, NAN)}},
        {0, 1, {Step(0x40)}},
        {0, 1, {Step(0, MaxMouseCounts + 1)}},
        {0, 1, {Walking(0, 480)}},
        {0, 1, {Walking(300, static_cast<int32_t>(HighestWalkSpeed) + 1)}},
        {0, UINT32_MAX, {Step(0), Step(0)}},
    };
    for (const InputPacket_t& packet : cases)
        EXPECT_TRUE(WriteInputPacket(packet).empty());
}

// Each case puts its bytes down by hand, since WriteInputPacket gives nothing for packets like
// these.
struct Malformed_t {
    const char* name;
    std::function<void(net::ByteWriter&)> write;
};

// The first byte's parts: a second byte of settings follows; a mouse axis moved by counts
// written out, or as the step before.
constexpr uint8_t SettingsFollow = 8, ActionsFollow = 4;
// Each axis has two bits of the first byte, x at bits 4 and 5 and y at bits 6 and 7. The value 1
// repeats the step before, 2 has counts following and 3 has no meaning, so XOfNoKind is 0x30.
constexpr uint8_t MovedX = 2 << 4, MovedY = 2 << 6, XAsBefore = 1 << 4, XOfNoKind = 3 << 4;
// These are bits of the settings byte, and the new values follow it. Bit 8 is the first one
// without a meaning, which the unknown setting uses.
constexpr uint8_t NewSensitivity = 1, NewForwardSpeed = 2, NewSideSpeed = 4;

// A packet's opening: its kind, the snapshot it acknowledges, its first step and count.
void Opening(net::ByteWriter& out, uint8_t count, uint32_t first = 10)
{
    // The opening is a good one by default, so that a case which uses it fails only by what it
    // writes next. A step number of 10 keeps clear of the end of the range.
    out.U8(static_cast<uint8_t>(MessageKind::Input));
    PutVarint(out, 0);
    PutVarint(out, first);
    out.U8(count);
}

TEST(InputCodec, AMalformedPacketIsRefusedWithNothingChanged)
{
    // Each case is meant to be wrong in one way only. The count over the most is followed by as
    // many step bytes as it promises, so a reader cannot refuse it merely for running short.
    const Malformed_t cases[] = {
        {"nothing", [](net::ByteWriter&) {}},
        {"another kind", [](net::ByteWriter& out) { out.U8(static_cast<uint8_t>(MessageKind::Snapshot)); PutVarint(out, 0); PutVarint(out, 1); out.U8(1); out.U8(0); }},
        {"no steps", [](net::ByteWriter& out) { Opening(out, 0); }},
        {"a count over the most", [](net::ByteWriter& out) { Opening(out, MaxInputSteps + 1); for (size_t i = 0; i <= MaxInputSteps; ++i) out.U8(0); }},
        {"fewer steps than counted", [](net::ByteWriter& out) { Opening(out, 3); out.U8(0); out.U8(0); }},
        {"a byte too many", [](net::ByteWriter& out) { Opening(out, 1); out.U8(0); out.U8(0); }},
        {"steps beyond the last", [](net::ByteWriter& out) { Opening(out, 1, UINT32_MAX); out.U8(0); }},
        {"a forward speed of nothing", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewForwardSpeed); PutVarint(out, 0); }},
        {"a side speed above the range", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewSideSpeed); PutVarint(out, 1001); }},
        {"a speed that is not there", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewForwardSpeed | NewSideSpeed); PutVarint(out, 300); }},
        {"an unknown button", [](net::ByteWriter& out) { Opening(out, 1); out.U8(1); out.U8(0x20); }},
        {"a tap of an unknown button", [](net::ByteWriter& out) { Opening(out, 1); out.U8(2); out.U8(0x80); }},
        {"a motion of nothing", [](net::ByteWriter& out) { Opening(out, 1); out.U8(MovedX); PutSigned(out, 0); }},
        {"a motion no hand makes", [](net::ByteWriter& out) { Opening(out, 1); out.U8(MovedY); PutSigned(out, MaxMouseCounts + 1); }},
        {"a motion as the step before, which had none", [](net::ByteWriter& out) { Opening(out, 1); out.U8(XAsBefore); }},
        {"the step before's motion written out", [](net::ByteWriter& out) {
             // Five counts after five counts have to go as XAsBefore. Refusing the long form
             // leaves a motion one way to be written.
             Opening(out, 2); out.U8(MovedX); PutSigned(out, 5); out.U8(MovedX); PutSigned(out, 5); }},
        {"a motion of no known kind", [](net::ByteWriter& out) { Opening(out, 1); out.U8(XOfNoKind); PutSigned(out, 5); }},
        {"settings that follow but none changed", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(0); }},
        {"an unknown setting", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(8); PutVarint(out, 1); }},
        {"a sensitivity not a number", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewSensitivity); out.U32(std::bit_cast<uint32_t>(NAN)); }},
        {"an infinite sensitivity", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewSensitivity); out.U32(std::bit_cast<uint32_t>(INFINITY)); }},
        {"a sensitivity below the range", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewSensitivity); out.U32(std::bit_cast<uint32_t>(0.5f)); }},
        {"a sensitivity above the range", [](net::ByteWriter& out) { Opening(out, 1); out.U8(SettingsFollow); out.U8(NewSensitivity); out.U32(std::bit_cast<uint32_t>(26.0f)); }},
        {"an unknown action", [](net::ByteWriter& out) { Opening(out, 1); out.U8(ActionsFollow); out.U8(1); out.U8(3); }},
        {"actions of none", [](net::ByteWriter& out) { Opening(out, 1); out.U8(ActionsFollow); out.U8(0); }},
        {"too many actions", [](net::ByteWriter& out) {
             // All the promised action bytes are there, so only their number can be the reason to
             // refuse.
             Opening(out, 1); out.U8(ActionsFollow); out.U8(MaxInputActions + 1); for (size_t i = 0; i <= MaxInputActions; ++i) out.U8(0); }},
        {"a varint that never ends", [](net::ByteWriter& out) { out.U8(static_cast<uint8_t>(MessageKind::Input)); for (int i = 0; i < 12; ++i) out.U8(0xFF); }},
    };
    // These values are not those of an empty packet, so a reader that clears its output before it
    // fails is caught too.
    const InputPacket_t untouched{5, 6, {Step(ButtonMoveBack, 1, 2)}};
    for (const Malformed_t& c : cases) {
        SCOPED_TRACE(c.name);
        net::ByteWriter out(4096);
        c.write(out);
        InputPacket_t read = untouched;
        EXPECT_FALSE(ReadInputPacket(out.Take(), read));
        // Some cases fail late: "fewer steps than counted" has two good steps before the bytes run
        // out, and neither may reach the caller.
        EXPECT_EQ(read, untouched);
    }
}

}  // namespace
