#include "Zandor_usercmd.h"

#include <bit>

#include "Zandor_wire.h"

namespace {

// What a step's first byte says differs from the step before it.
enum StepChange : uint8_t {
    HeldChanged = 1,
    Tapped = 2,
    MovedX = 4,
    MovedY = 8,
    SensitivityChanged = 16,
    Acted = 32,
    ForwardSpeedChanged = 64,
    SideSpeedChanged = 128,
};
constexpr uint8_t KnownChanges = 255;
constexpr uint8_t ActionCount = 3;

bool WalkSpeedFits(int32_t speed)
{
    return speed >= LowestWalkSpeed && speed <= HighestWalkSpeed;
}

bool StepFits(const InputStep_t& step)
{
    return (step.held & ~KnownButtons) == 0 && (step.tapped & ~KnownButtons) == 0 &&
           step.dx >= -MaxMouseCounts && step.dx <= MaxMouseCounts && step.dy >= -MaxMouseCounts &&
           step.dy <= MaxMouseCounts && WithinLimits(step.sensitivity, LowestSensitivity, HighestSensitivity) &&
           step.actions.size() <= MaxInputActions && WalkSpeedFits(step.speeds.forward) &&
           WalkSpeedFits(step.speeds.side);
}

void WriteStep(net::ByteWriter& out, const InputStep_t& step, const InputStep_t& before)
{
    const uint8_t changes = (step.held != before.held ? HeldChanged : 0) | (step.tapped ? Tapped : 0) |
                            (step.dx ? MovedX : 0) | (step.dy ? MovedY : 0) |
                            (step.sensitivity != before.sensitivity ? SensitivityChanged : 0) |
                            (step.actions.empty() ? 0 : Acted) |
                            (step.speeds.forward != before.speeds.forward ? ForwardSpeedChanged : 0) |
                            (step.speeds.side != before.speeds.side ? SideSpeedChanged : 0);
    out.U8(changes);
    if (changes & HeldChanged)
        out.U8(step.held);
    if (changes & Tapped)
        out.U8(step.tapped);
    if (changes & MovedX)
        PutSigned(out, step.dx);
    if (changes & MovedY)
        PutSigned(out, step.dy);
    if (changes & SensitivityChanged)
        out.U32(std::bit_cast<uint32_t>(step.sensitivity));
    if (changes & Acted) {
        out.U8(static_cast<uint8_t>(step.actions.size()));
        for (LocalAction action : step.actions)
            out.U8(static_cast<uint8_t>(action));
    }
    if (changes & ForwardSpeedChanged)
        PutVarint(out, static_cast<uint64_t>(step.speeds.forward));
    if (changes & SideSpeedChanged)
        PutVarint(out, static_cast<uint64_t>(step.speeds.side));
}

// A speed is checked with the rest of the step once it is read.
void ReadSpeed(net::ByteReader& in, int32_t& speed)
{
    uint64_t value = 0;
    GetBounded(in, static_cast<uint64_t>(HighestWalkSpeed), value);
    speed = static_cast<int32_t>(value);
}

bool ReadCounts(net::ByteReader& in, int32_t& counts)
{
    int64_t value = 0;
    if (GetSigned(in, value) && (value == 0 || value < -MaxMouseCounts || value > MaxMouseCounts))
        in.Fail();  // a zero is never written: its bit says so
    counts = static_cast<int32_t>(value);
    return in.Ok();
}

bool ReadStep(net::ByteReader& in, const InputStep_t& before, InputStep_t& step)
{
    uint8_t changes = 0;
    if (!in.U8(changes))
        return false;
    if (changes & ~KnownChanges)
        in.Fail();
    step.held = before.held;
    step.sensitivity = before.sensitivity;
    step.speeds = before.speeds;
    if (changes & HeldChanged)
        in.U8(step.held);
    if (changes & Tapped)
        in.U8(step.tapped);
    if (changes & MovedX)
        ReadCounts(in, step.dx);
    if (changes & MovedY)
        ReadCounts(in, step.dy);
    if (changes & SensitivityChanged) {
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
    if (changes & ForwardSpeedChanged)
        ReadSpeed(in, step.speeds.forward);
    if (changes & SideSpeedChanged)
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
    if (packet.steps.empty() || packet.steps.size() > MaxInputSteps ||
        packet.firstStep > UINT32_MAX - packet.steps.size())
        return {};
    net::ByteWriter out(MaxMessageBytes);
    out.U8(static_cast<uint8_t>(MessageKind::Input));
    PutVarint(out, packet.snapshotAck);
    PutVarint(out, packet.firstStep);
    out.U8(static_cast<uint8_t>(packet.steps.size()));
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
    if (!in.AtEnd())
        return false;
    packet = std::move(read);
    return true;
}
