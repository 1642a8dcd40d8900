// The step input applied: the rules a record is held to, and the step of every human slot.
#include "Zandor_stepinput.h"

#include <algorithm>
#include <cmath>

#include "Zandor_sim.h"

namespace {

struct ButtonFlag_t {
    LocalButton button;
    bool PlayerSlot::*flag;
};

// ButtonsOf and SetButtons both walk this table, which keeps them inverse to each other; a button
// without a row would be ignored by both.
constexpr ButtonFlag_t ButtonFlags[] = {
    {ButtonMoveLeft, &PlayerSlot::moveLeft},
    {ButtonMoveRight, &PlayerSlot::moveRight},
    {ButtonMoveForward, &PlayerSlot::moveForward},
    {ButtonMoveBack, &PlayerSlot::moveBack},
    {ButtonAttack, &PlayerSlot::attack},
};

constexpr float TurnPerPixel = 0.03f;  // degrees per pixel and unit of sensitivity

}  // namespace

// The grouping matters: multiplying in another order can round differently, and a replayed match
// would drift from its recording. 10 pixels at sensitivity 7 turn 2.1 degrees.
float MouseTurn(int64_t pixels, float sensitivity)
{
    return static_cast<float>(pixels) * (sensitivity * TurnPerPixel);
}

uint8_t ButtonsOf(const PlayerSlot& player)
{
    uint8_t buttons = 0;
    for (const ButtonFlag_t& b : ButtonFlags)
        if (player.*b.flag)
            buttons |= b.button;
    return buttons;
}

// Clears each flag whose bit is missing, so callers pass the full set of buttons, not just the
// changed ones.
void SetButtons(PlayerSlot& player, uint8_t buttons)
{
    for (const ButtonFlag_t& b : ButtonFlags)
        player.*b.flag = (buttons & b.button) != 0;
}

void ApplyAction(int p, LocalAction action)
{
    PlayerSlot& player = Players[p];
    switch (action) {
    case LocalAction::Jump:
        player.velZ = JumpSpeed;
        player.onGround = false;
        break;
    case LocalAction::Kill:
        player.dead = true;
        break;
    case LocalAction::Respawn:
        Respawn(p);
        break;
    }
}

bool MayMove(const PlayerSlot& player) { return !player.dead; }
bool MayJump(const PlayerSlot& player) { return !player.dead && player.onGround; }
bool MayRespawn(const PlayerSlot& player) { return player.dead; }

namespace {

bool MayTake(const PlayerSlot& player, LocalAction action)
{
    switch (action) {
    case LocalAction::Jump: return MayJump(player);
    case LocalAction::Kill: return true;
    case LocalAction::Respawn: return MayRespawn(player);
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

constexpr uint8_t MovementButtons = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack;

// Keys pressed before a kill in the same record acted while the player was alive.
bool MovementCounts(const PlayerSlot& player, const StepInput_t& input)
{
    // The record's actions have already acted by now, so a player it killed is dead here; finding
    // the Kill tells that player from one who was dead before.
    return MayMove(player) || std::ranges::find(input.actions, LocalAction::Kill) != input.actions.end();
}

// Turns degrees for one step into degrees a second: 2.1 becomes 210. Infinity and NaN become 0.
float TurnRate(float turn)
{
    return std::isfinite(turn) ? turn / StepSeconds : 0;
}

}  // namespace

// Each action is checked against the state the one before it left: for a living player, Kill then
// Respawn both act, while a second Jump in a row is refused because the first cleared onGround.
void ApplyActionsAllowed(int p, const StepInput_t& input)
{
    for (LocalAction action : input.actions)
        if (MayTake(Players[p], action))
            ApplyAction(p, action);
}

namespace {

// The turn replaces whatever the turning commands set: only the mouse turns a human player.
void ApplyButtonsAndTurn(PlayerSlot& player, const StepInput_t& input)
{
    uint8_t buttons = input.held | input.tapped;
    if (!MovementCounts(player, input))
        buttons = static_cast<uint8_t>((buttons & ~MovementButtons) | (ButtonsOf(player) & MovementButtons));
    SetButtons(player, buttons);
    player.yawRate = TurnRate(input.yawTurn);
    player.pitchRate = TurnRate(input.pitchTurn);
}

// TakeStepInput reads held buttons from these flags, so a tap left down would count as held from
// then on. With held 1 and tapped 16, attack goes up and moveLeft stays.
void ReleaseTaps(PlayerSlot& player, const StepInput_t& input)
{
    const uint8_t tapOnly = input.tapped & ~input.held;
    SetButtons(player, ButtonsOf(player) & ~tapOnly);
}

}  // namespace

// Actions come before buttons, since a kill or respawn decides whether the movement keys count.
// SimulateFrame runs once for all slots, so every human's input must be in place before it.
void RunStep(const SlotInputs_t& inputs)
{
    for (int p = 0; p < PlayerCount; ++p)
        if (!Players[p].isBot && p != LocalPlayer)
            ApplyActionsAllowed(p, inputs[p]);
    for (int p = 0; p < PlayerCount; ++p)
        if (!Players[p].isBot)
            ApplyButtonsAndTurn(Players[p], inputs[p]);
    FrameTime = StepSeconds;
    SimulateFrame();
    for (int p = 0; p < PlayerCount; ++p)
        if (!Players[p].isBot)
            ReleaseTaps(Players[p], inputs[p]);
}

void RunStep(const StepInput_t& input)
{
    SlotInputs_t inputs;
    inputs[LocalPlayer] = input;
    RunStep(inputs);
}
