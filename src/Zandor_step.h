// Fixed steps: the simulation advances in steps of 0.01 s of game time, as many a frame as
// real time calls for, and the local player's input is gathered between steps into one
// record per step.
//
// The step input is the seam between the player and the simulation. Everything the local
// player does that a step reads passes through it, so that a record of StepInput_t per
// step, replayed through ReplayStep from the same start, gives the same match bit for bit:
// - held and tapped buttons (the four movement flags and attack), applied by RunStep;
// - the step's turn in degrees, applied by RunStep (it replaces the local turning rates);
// - one-shot actions (jump, kill, respawn) in the order they happened, and the commands
//   that changed what the simulation reads (name, cl_forwardspeed, cl_sidespeed). Both act
//   at once, when their command runs, and are only listed here: ReplayStep runs them, the
//   actions in order, before the step that lists them.
// Not carried, since no command changes them after start-up: the seed and the roster. A
// recording keeps them, with the whole state, at its first step.
#pragma once
#include <cstdint>
#include <string_view>

#include "Zandor_stepinput.h"

// Beyond this many steps in one frame the game slows down instead of catching up.
constexpr int MaxStepsPerFrame = 10;

// Which steps are due: counted from the real time the clock started, so nothing is lost to
// rounding; a stall beyond MaxStepsPerFrame steps starts the count afresh.
struct StepClock_t {
    bool running = false;
    double origin = 0;  // real seconds at step 0
    int64_t steps = 0;  // steps taken since origin
};

// Step 0 begins at real time now.
void StartStepClock(StepClock_t& clock, double now);
// The steps due at real time now, at most MaxStepsPerFrame; none before the clock starts.
int StepsDue(StepClock_t& clock, double now);

// Gathering, between steps. A button press sets the local player's flag and latches it;
// mouse motion adds up in pixels until the next step.
void PressButton(LocalButton button);
void AddMouseMotion(int dx, int dy);
// The action's effect on the local player, at once, and its place in the pending record.
void RunLocalAction(LocalAction action);
// A command that changed a setting or name the simulation reads has acted: its canonical
// text, word and value, joins the pending record in place of an earlier one of that word.
void ListCommand(std::string_view command);
// What the next step gets; the pending record starts empty again. Motion turns
// dx x sensitivity x 0.03 degrees, pitch the other way round.
StepInput_t TakeStepInput();
// Forgets everything gathered so far (before the first step, and in tests).
void ClearStepInput();
// Forgets the actions and commands gathered so far: they have acted, and a recording that
// starts now keeps their effect in its first state.
void ForgetListedInput();

// A recorded step played back: its actions in order, each only when the player may take it
// then, and its commands, then RunStep.
void ReplayStep(const StepInput_t& input);
// The frame's share of the loop: the steps due at now, each with its own input and its
// events' sounds played, then its input handed to afterStep (the recording, or nullptr);
// their number.
int RunDueSteps(StepClock_t& clock, double now, void (*afterStep)(const StepInput_t& input));
