// The match the version test and the simulation-only program both play: the island of a
// fixed seed, fifteen bots and one scripted human whose every input is one the keyboard and
// mouse could give (a jump only on the ground, a respawn only when dead, no movement key
// while dead). It uses the simulation alone.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Zandor_stepinput.h"

constexpr uint32_t ScriptedMatchSeed = 1999;
constexpr int ScriptedMatchPlayers = 16;
constexpr int ScriptedMatchSeconds = 60;

// SimulationChecksum after every second of the scripted match, as this version of the game
// plays it on this platform.
extern const uint32_t ScriptedMatchChecksums[ScriptedMatchSeconds];

// The human's input for step n, as the player would give it seeing the state as it is.
StepInput_t ScriptedHumanStep(int n);
// The same for a player as it stands (a network client's own).
StepInput_t ScriptedStep(int n, const PlayerSlot& self);
// A fresh match on the seed's island, then ScriptedMatchSeconds seconds of steps, each the
// human's input run through runStep; SimulationChecksum after every second.
std::vector<uint32_t> PlayScriptedMatch(const std::function<void(const StepInput_t&)>& runStep);
