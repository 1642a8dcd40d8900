// Fixed steps from real time, and the local player's input gathered for each step.
#include "Zandor_step.h"

#include <algorithm>
#include <cmath>

#include "Zandor_cmd.h"
#include "Zandor_dx.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"

namespace {

// Releasing a button does not clear its bit in pressed, and the 64-bit sums leave ample room for
// adding int motions.
struct PendingInput_t {
    uint8_t pressed = 0;
    int64_t dx = 0, dy = 0;
    std::vector<LocalAction> actions;
    std::vector<std::string> commands;  // the last of each setting's commands
};

PendingInput_t Pending;

}  // namespace

void StartStepClock(StepClock_t& clock, double now)
{
    clock.running = true;
    clock.origin = now;
    clock.steps = 0;
}

// Takes whole steps since origin less those already handed out: at 0.055 s with 3 steps taken,
// floor(5.5) - 3 gives 2.
int StepsDue(StepClock_t& clock, double now)
{
    if (!clock.running)
        return 0;
    const double due = std::floor((now - clock.origin) * StepsPerSecond) - static_cast<double>(clock.steps);
    // Written as a negation so that a NaN also ends here, along with a clock that has gone back.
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

// The flag alone would be lost if the button came up again before the next step; the latch keeps
// the press.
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

void RunLocalAction(LocalAction action)
{
    ApplyAction(LocalPlayer, action);
    Pending.actions.push_back(action);
}

// Each command sets its value outright, so only the last of a kind between two steps counts.
void ListCommand(std::string_view command)
{
    // Without a blank, find gives npos and the whole command is the word. After "name A", "name B"
    // removes the first and goes to the end of the list.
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
    // A button still down counts as held, not tapped, so RunStep will not release it after the
    // step.
    input.tapped = Pending.pressed & ~input.held;
    input.yawTurn = MouseTurn(Pending.dx, GameSettings.sensitivity);
    // Moving the mouse 10 pixels along positive dy at sensitivity 7 gives a pitch turn of -2.1
    // degrees.
    input.pitchTurn = -MouseTurn(Pending.dy, GameSettings.sensitivity);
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

// The actions are applied here because RunStep leaves out the local player's, taking them as done
// already.
void ReplayStep(const StepInput_t& input)
{
    ApplyActionsAllowed(LocalPlayer, input);
    ReplayCommandLine(input.commands);
    ClearStepInput();  // nothing is gathered during a replay
    RunStep(input);
}

int RunDueSteps(StepClock_t& clock, double now, void (*afterStep)(const StepInput_t& input))
{
    const int due = StepsDue(clock, now);
    for (int i = 0; i < due; ++i) {
        // When several steps are due, the first takes all the gathered motion, taps and actions;
        // the later ones get only the buttons still held.
        const StepInput_t input = TakeStepInput();
        RunStep(input);
        PlayMatchEvents(TakeStepEvents());
        if (afterStep)
            afterStep(input);
    }
    return due;
}
