// The client's step inputs on their way to the server: each step's buttons and actions,
// and its mouse motion as whole counts with the sensitivity, so that the server turns the
// player by exactly the degrees the client's own step did. A packet carries every step
// the server has not acknowledged yet, at most MaxInputSteps, each written against the one
// before it: a step like its predecessor, the same keys held and the same mouse motion,
// takes one byte. The player's walking speeds
// (cl_forwardspeed, cl_sidespeed) go along, so that the server walks the player as fast as
// the client's own step did; they are whole numbers within the settings' range.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "Zandor_stepinput.h"

constexpr size_t MaxInputSteps = 32;
constexpr size_t MaxInputActions = 8;
// The console's range for the setting, and a mouse motion no hand makes in one step.
constexpr float LowestSensitivity = 1, HighestSensitivity = 25;
constexpr int32_t MaxMouseCounts = 1 << 20;
constexpr uint8_t KnownButtons = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack | ButtonAttack;

struct WalkSpeeds_t {
    int32_t forward = static_cast<int32_t>(DefaultForwardSpeed), side = static_cast<int32_t>(DefaultSideSpeed);
    bool operator==(const WalkSpeeds_t&) const = default;
};

struct InputStep_t {
    uint8_t held = 0, tapped = 0;
    int32_t dx = 0, dy = 0;  // mouse counts
    float sensitivity = LowestSensitivity;
    std::vector<LocalAction> actions;
    WalkSpeeds_t speeds;
    bool operator==(const InputStep_t&) const = default;
};

struct InputPacket_t {
    uint32_t snapshotAck = 0;  // the step of the latest whole snapshot received; 0: none yet
    uint32_t firstStep = 0;    // the step steps[0] is for; the others follow it
    std::vector<InputStep_t> steps;
    bool operator==(const InputPacket_t&) const = default;
};

// The step record the match runs for an input step.
StepInput_t ToStepInput(const InputStep_t& step);
// The walking speeds a step input carries, put in the player's slot before its step runs.
void ApplyWalkSpeeds(PlayerSlot& player, const WalkSpeeds_t& speeds);

// The message (its kind byte first); empty when the packet breaks the limits above.
std::vector<uint8_t> WriteInputPacket(const InputPacket_t& packet);
// False, and packet untouched, unless bytes are one whole input message within the limits.
bool ReadInputPacket(std::span<const uint8_t> bytes, InputPacket_t& packet);
