// Fixed steps from real time, and the local player's input gathered for each step.
#include "Zandor_step.h"

#include <algorithm>
#include <cmath>

#include "Zandor_con.h"
#include "Zandor_dx.h"
#include "Zandor_rec.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"

namespace {

constexpr float TurnPerPixel = 0.03f;  // degrees per pixel and unit of sensitivity

struct PendingInput_t {
    uint8_t pressed = 0;
    int64_t dx = 0, dy = 0;
    std::vector<LocalAction> actions;
    std::vector<std::string> commands;  // the last of each setting's commands
};

PendingInput_t Pending;

struct ButtonFlag_t {
    LocalButton button;
    bool PlayerSlot::*flag;
};

constexpr ButtonFlag_t ButtonFlags[] = {
    {ButtonMoveLeft, &PlayerSlot::moveLeft},
    {ButtonMoveRight, &PlayerSlot::moveRight},
    {ButtonMoveForward, &PlayerSlot::moveForward},
    {ButtonMoveBack, &PlayerSlot::moveBack},
    {ButtonAttack, &PlayerSlot::attack},
};

uint8_t ButtonsOf(const PlayerSlot& player)
{
    uint8_t buttons = 0;
    for (const ButtonFlag_t& b : ButtonFlags)
        if (player.*b.flag)
            buttons |= b.button;
    return buttons;
}

void SetButtons(PlayerSlot& player, uint8_t buttons)
{
    for (const ButtonFlag_t& b : ButtonFlags)
        player.*b.flag = (buttons & b.button) != 0;
}

}  // namespace

void StartStepClock(StepClock_t& clock, double now)
{
    clock.running = true;
    clock.origin = now;
    clock.steps = 0;
}

int StepsDue(StepClock_t& clock, double now)
{
    if (!clock.running)
        return 0;
    const double due = std::floor((now - clock.origin) * StepsPerSecond) - static_cast<double>(clock.steps);
    if (!(due > 0))
        return 0;
    if (due > MaxStepsPerFrame) {
        // The time beyond the bound is dropped, not owed.
        StartStepClock(clock, now);
        return MaxStepsPerFrame;
    }
    clock.steps += static_cast<int64_t>(due);
    return static_cast<int>(due);
}

void PressButton(LocalButton button)
{
    SetButtons(Players[LocalPlayer], ButtonsOf(Players[LocalPlayer]) | button);
    Pending.pressed |= button;
}

void AddMouseMotion(int dx, int dy)
{
    Pending.dx += dx;
    Pending.dy += dy;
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

void RunLocalAction(LocalAction action)
{
    ApplyAction(LocalPlayer, action);
    Pending.actions.push_back(action);
}

// Each command sets its value outright, so only the last of a kind between two steps counts.
void ListCommand(std::string_view command)
{
    const std::string_view word = command.substr(0, command.find(' '));
    std::erase_if(Pending.commands, [&](const std::string& listed) {
        return std::string_view(listed).substr(0, listed.find(' ')) == word;
    });
    Pending.commands.emplace_back(command);
}

StepInput_t TakeStepInput()
{
    StepInput_t input;
    input.held = ButtonsOf(Players[LocalPlayer]);
    input.tapped = Pending.pressed & ~input.held;
    const float turn = GameSettings.sensitivity * TurnPerPixel;
    input.yawTurn = static_cast<float>(Pending.dx) * turn;
    input.pitchTurn = -static_cast<float>(Pending.dy) * turn;
    input.actions = std::move(Pending.actions);
    for (const std::string& command : Pending.commands)
        input.commands += (input.commands.empty() ? "" : ";") + command;
    Pending = PendingInput_t{};
    return input;
}

void ClearStepInput()
{
    Pending = PendingInput_t{};
}

void ForgetListedInput()
{
    Pending.actions.clear();
    Pending.commands.clear();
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
    return false;
}

constexpr uint8_t MovementButtons = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack;

// Keys pressed before a kill in the same record acted while the player was alive.
bool MovementCounts(const PlayerSlot& player, const StepInput_t& input)
{
    return MayMove(player) || std::ranges::find(input.actions, LocalAction::Kill) != input.actions.end();
}

float TurnRate(float turn)
{
    return std::isfinite(turn) ? turn / StepSeconds : 0;
}

}  // namespace

namespace {

void ApplyActionsAllowed(int p, const StepInput_t& input)
{
    for (LocalAction action : input.actions)
        if (MayTake(Players[p], action))
            ApplyAction(p, action);
}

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

void ReleaseTaps(PlayerSlot& player, const StepInput_t& input)
{
    const uint8_t tapOnly = input.tapped & ~input.held;
    SetButtons(player, ButtonsOf(player) & ~tapOnly);
}

}  // namespace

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

void ReplayStep(const StepInput_t& input)
{
    ApplyActionsAllowed(LocalPlayer, input);
    ReplayCommandLine(input.commands);
    ClearStepInput();  // nothing is gathered during a replay
    RunStep(input);
}

int RunDueSteps(StepClock_t& clock, double now)
{
    const int due = StepsDue(clock, now);
    for (int i = 0; i < due; ++i) {
        const StepInput_t input = TakeStepInput();
        RunStep(input);
        PlayMatchEvents(TakeStepEvents());
        RecordStep(input);
    }
    return due;
}
