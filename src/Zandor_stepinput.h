// The step input: the one way a human's doings reach the match, from the keyboard and
// mouse, a demo or anywhere else. A step applies each human slot's record under the rules
// the console's commands check, so that no record can do what the keyboard cannot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Zandor_plr.h"

constexpr float StepSeconds = 0.01f;
constexpr double StepsPerSecond = 100;

enum LocalButton : uint8_t {
    ButtonMoveLeft = 1,
    ButtonMoveRight = 2,
    ButtonMoveForward = 4,
    ButtonMoveBack = 8,
    ButtonAttack = 16,
};

enum class LocalAction : uint8_t { Jump, Kill, Respawn };

struct StepInput_t {
    uint8_t held = 0;    // LocalButton bits down as the step begins
    uint8_t tapped = 0;  // bits pressed and released since the previous step: down for this step only
    float yawTurn = 0, pitchTurn = 0;  // degrees
    std::vector<LocalAction> actions;  // since the previous step, in order
    std::string commands;              // since the previous step, ";" between them
};

// Degrees a mouse motion of `pixels` turns at this sensitivity: pixels x sensitivity x 0.03,
// rounded the one way the local player's and a network client's records both use.
float MouseTurn(int64_t pixels, float sensitivity);

// The button bits of a player's flags, and the flags set from bits.
uint8_t ButtonsOf(const PlayerSlot& player);
void SetButtons(PlayerSlot& player, uint8_t buttons);

// What a player may do now, for the console's commands and for every step input alike, so
// that a record from a demo can do nothing the keyboard cannot.
bool MayMove(const PlayerSlot& player);     // press or release a movement key: alive
bool MayJump(const PlayerSlot& player);     // alive and on the ground
bool MayRespawn(const PlayerSlot& player);  // dead

// The records of one step, by slot: one for each human player; a bot's is not read.
using SlotInputs_t = std::array<StepInput_t, MaxPlayers>;
// Applies an action to player p, whether it may take it or not (the callers check).
void ApplyAction(int p, LocalAction action);
// The record's actions in order, each only when player p may take it then.
void ApplyActionsAllowed(int p, const StepInput_t& input);

// One step: the actions of every human but the local player (whose actions acted when their
// commands ran), each when the player may take it then; every human's buttons and turn; then
// SimulateFrame with FrameTime = 0.01 and tapped buttons up again. The movement keys of a
// dead player stay as they are, unless its record's own kill came after them; a turn that
// is not a finite number is no turn.
void RunStep(const SlotInputs_t& inputs);
// The same with the local player's record alone: every other human holds still.
void RunStep(const StepInput_t& input);
