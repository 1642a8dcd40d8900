/*
 * Packs a run of input steps into one message and takes such a message apart again. Each step is
 * coded as its difference from the one before, and the first against a default InputStep_t, so
 * writer and reader must walk the same fields in the same order and carry the same predecessor
 * along. StepFits holds both directions to the limits: a step that breaks them makes the writer
 * return nothing and the reader fail. Two further functions turn a step into what the simulation
 * takes, its StepInput_t and the player's walking speeds.
 */
#include "Zandor_usercmd.h"

#include <bit>

#include "Zandor_wire.h"

namespace {

// What a step's first byte says differs from the step before it. Each mouse axis takes
// two bits of it (a Motion); the settings that change seldom are told in a second byte.
enum StepChange : uint8_t {
    HeldChanged = 1,
    Tapped = 2,
    Acted = 4,
    SettingsChanged = 8,
};
constexpr int MotionXShift = 4, MotionYShift = 6;
enum Motion : uint8_t {
    Still = 0,
    MovedAsBefore = 1,  // the counts of the step before, not zero
    Moved = 2,          // counts of its own follow
};
constexpr uint8_t MotionBits = 3;
enum SettingChange : uint8_t {
    SensitivityChanged = 1,
    ForwardSpeedChanged = 2,
    SideSpeedChanged = 4,
};
constexpr uint8_t KnownSettingChanges = 7;
// Reading refuses an action byte of this value or above, so 0, 1 and 2 pass; it has to grow with
// LocalAction.
constexpr uint8_t ActionCount = 3;

bool WalkSpeedFits(int32_t speed)
{
    return speed >= LowestWalkSpeed && speed <= HighestWalkSpeed;
}

// Covers every field but the values of the actions, which ReadStep checks itself. Masking with
// ~KnownButtons leaves just the bits that name no button, so a single unknown bit refuses the
// step.
bool StepFits(const InputStep_t& step)
{
    return (step.held & ~KnownButtons) == 0 && (step.tapped & ~KnownButtons) == 0 &&
           step.dx >= -MaxMouseCounts && step.dx <= MaxMouseCounts && step.dy >= -MaxMouseCounts &&
           step.dy <= MaxMouseCounts && WithinLimits(step.sensitivity, LowestSensitivity, HighestSensitivity) &&
           step.actions.size() <= MaxInputActions && WalkSpeedFits(step.speeds.forward) &&
           WalkSpeedFits(step.speeds.side);
}

// Zero is tested first, so a mouse at rest twice running is Still, and ReadMotion can refuse
// MovedAsBefore after a zero. With 5 before: 0 gives Still, 5 gives MovedAsBefore, 7 gives Moved.
Motion MotionOf(int32_t counts, int32_t before)
{
    return counts == 0 ? Still : counts == before ? MovedAsBefore : Moved;
}

void WriteStep(net::ByteWriter& out, const InputStep_t& step, const InputStep_t& before)
{
    const Motion x = MotionOf(step.dx, before.dx), y = MotionOf(step.dy, before.dy);
    const uint8_t settings = (step.sensitivity != before.sensitivity ? SensitivityChanged : 0) |
                             (step.speeds.forward != before.speeds.forward ? ForwardSpeedChanged : 0) |
                             (step.speeds.side != before.speeds.side ? SideSpeedChanged : 0);
    // Taps and actions belong to a single step, so they are told whenever present, not when they
    // differ. New keys held, the same dx again and a new dy give 1 + 16 + 128 = 145, followed by
    // the held byte and dy.
    const uint8_t changes = (step.held != before.held ? HeldChanged : 0) | (step.tapped ? Tapped : 0) |
                            (step.actions.empty() ? 0 : Acted) | (settings ? SettingsChanged : 0) |
                            x << MotionXShift | y << MotionYShift;
    out.U8(changes);
    if (changes & SettingsChanged)
        out.U8(settings);
    if (changes & HeldChanged)
        out.U8(step.held);
    if (changes & Tapped)
        out.U8(step.tapped);
    if (x == Moved)
        PutSigned(out, step.dx);
    if (y == Moved)
        PutSigned(out, step.dy);
    // The float's bits go over unrounded, so MouseTurn gets the very same sensitivity on both
    // sides.
    if (settings & SensitivityChanged)
        out.U32(std::bit_cast<uint32_t>(step.sensitivity));
    if (changes & Acted) {
        out.U8(static_cast<uint8_t>(step.actions.size()));
        for (LocalAction action : step.actions)
            out.U8(static_cast<uint8_t>(action));
    }
    if (settings & ForwardSpeedChanged)
        PutVarint(out, static_cast<uint64_t>(step.speeds.forward));
    if (settings & SideSpeedChanged)
        PutVarint(out, static_cast<uint64_t>(step.speeds.side));
}

// A speed is checked with the rest of the step once it is read.
void ReadSpeed(net::ByteReader& in, int32_t& speed)
{
    uint64_t value = 0;
    GetBounded(in, static_cast<uint64_t>(HighestWalkSpeed), value);
    speed = static_cast<int32_t>(value);
}

// Each motion has one way to be written: the shortest.
void ReadMotion(net::ByteReader& in, uint8_t motion, int32_t before, int32_t& counts)
{
    int64_t value = 0;
    switch (motion) {
    case Still:
        break;
    case MovedAsBefore:
        value = before;
        if (before == 0)
            in.Fail();
        break;
    case Moved:
        // Refuses the numbers that a shorter code covers. The range is checked on the 64-bit
        // value, before the cast below could cut a large one down to something that passes.
        if (GetSigned(in, value) && (value == 0 || value == before || value < -MaxMouseCounts || value > MaxMouseCounts))
            in.Fail();
        break;
    default:
        in.Fail();
    }
    counts = static_cast<int32_t>(value);
}

// Reads in WriteStep's order. step must come in fresh, because tapped and actions are not taken
// from before and stay empty unless told here. A false return can leave step half filled, so the
// caller must drop it.
bool ReadStep(net::ByteReader& in, const InputStep_t& before, InputStep_t& step)
{
    uint8_t changes = 0, settings = 0;
    if (!in.U8(changes))
        return false;
    if ((changes & SettingsChanged) && in.U8(settings) && (settings == 0 || (settings & ~KnownSettingChanges)))
        in.Fail();
    step.held = before.held;
    step.sensitivity = before.sensitivity;
    step.speeds = before.speeds;
    if (changes & HeldChanged)
        in.U8(step.held);
    if (changes & Tapped)
        in.U8(step.tapped);
    ReadMotion(in, (changes >> MotionXShift) & MotionBits, before.dx, step.dx);
    ReadMotion(in, (changes >> MotionYShift) & MotionBits, before.dy, step.dy);
    if (settings & SensitivityChanged) {
        uint32_t bits = 0;
        in.U32(bits);
        step.sensitivity = std::bit_cast<float>(bits);
    }
    if (changes & Acted) {
        uint8_t count = 0;
        if (in.U8(count) && (count == 0 || count > MaxInputActions))
            in.Fail();
        for (uint8_t i = 0; i < count && in.Ok(); ++i) {
            uint8_t action = 0;
            if (in.U8(action) && action >= ActionCount)
                in.Fail();
            step.actions.push_back(static_cast<LocalAction>(action));
        }
    }
    if (settings & ForwardSpeedChanged)
        ReadSpeed(in, step.speeds.forward);
    if (settings & SideSpeedChanged)
        ReadSpeed(in, step.speeds.side);
    if (in.Ok() && !StepFits(step))
        in.Fail();
    return in.Ok();
}

}  // namespace

StepInput_t ToStepInput(const InputStep_t& step)
{
    StepInput_t input;
    input.held = step.held;
    input.tapped = step.tapped;
    input.yawTurn = MouseTurn(step.dx, step.sensitivity);
    input.pitchTurn = -MouseTurn(step.dy, step.sensitivity);
    input.actions = step.actions;
    return input;
}

void ApplyWalkSpeeds(PlayerSlot& player, const WalkSpeeds_t& speeds)
{
    player.forwardSpeed = static_cast<float>(speeds.forward);
    player.sideSpeed = static_cast<float>(speeds.side);
}

std::vector<uint8_t> WriteInputPacket(const InputPacket_t& packet)
{
    // The last step is firstStep + size - 1; the bound keeps that sum from passing UINT32_MAX and
    // wrapping.
    if (packet.steps.empty() || packet.steps.size() > MaxInputSteps ||
        packet.firstStep > UINT32_MAX - packet.steps.size())
        return {};
    net::ByteWriter out(MaxMessageBytes);
    out.U8(static_cast<uint8_t>(MessageKind::Input));
    PutVarint(out, packet.snapshotAck);
    PutVarint(out, packet.firstStep);
    out.U8(static_cast<uint8_t>(packet.steps.size()));
    // Starts from the defaults, as the reader does, so a packet can be read without any earlier
    // one.
    InputStep_t before;
    for (const InputStep_t& step : packet.steps) {
        if (!StepFits(step))
            return {};
        WriteStep(out, step, before);
        before = step;
    }
    return out.Take();
}

bool ReadInputPacket(std::span<const uint8_t> bytes, InputPacket_t& packet)
{
    net::ByteReader in(bytes);
    uint8_t kind = 0, count = 0;
    uint64_t ack = 0, first = 0;
    if (in.U8(kind) && kind != static_cast<uint8_t>(MessageKind::Input))
        in.Fail();
    GetBounded(in, UINT32_MAX, ack);
    // Leaves room for a full packet, so firstStep plus an index below MaxInputSteps can't wrap,
    // whatever the count.
    GetBounded(in, UINT32_MAX - MaxInputSteps, first);
    if (in.U8(count) && (count == 0 || count > MaxInputSteps))
        in.Fail();
    InputPacket_t read;
    read.snapshotAck = static_cast<uint32_t>(ack);
    read.firstStep = static_cast<uint32_t>(first);
    InputStep_t before;
    for (uint8_t i = 0; i < count && in.Ok(); ++i) {
        InputStep_t step;
        if (ReadStep(in, before, step))
            read.steps.push_back(step);
        before = std::move(step);
    }
    // The steps are gathered in read and handed over after this check, so leftover bytes refuse
    // the message without touching packet.
    if (!in.AtEnd())
        return false;
    packet = std::move(read);
    return true;
}
