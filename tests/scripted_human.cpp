/*
 * Plays a repeatable match in the global game state, with one player driven by a script and the
 * others marked as bots. PlayScriptedMatch seeds and fills that state, then hands the caller's
 * runStep one input per step. ScriptedHumanStep computes the input from the step number and the
 * local player's slot, so runStep has to advance the global state before it returns.
 */
#include "scripted_human.h"

#include <string>

#include "Zandor_demo.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"

namespace {

constexpr uint8_t MovementButtons = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack;

uint8_t MovementHeld(const PlayerSlot& self)
{
    return (self.moveLeft ? ButtonMoveLeft : 0) | (self.moveRight ? ButtonMoveRight : 0) |
           (self.moveForward ? ButtonMoveForward : 0) | (self.moveBack ? ButtonMoveBack : 0);
}

}  // namespace

StepInput_t ScriptedHumanStep(int n)
{
    const PlayerSlot& self = Players[LocalPlayer];
    StepInput_t step;
    if (n % 700 < 300)
        step.held |= ButtonMoveForward;
    if (n % 900 > 600)
        step.held |= ButtonMoveLeft;
    if (n % 410 > 380)
        step.held |= ButtonMoveBack;
    if (n % 250 < 40)
        step.held |= ButtonAttack;
    // While dead, the movement bits repeat what the slot already holds, so no movement key is
    // pressed or released; the attack bit is kept.
    if (self.dead)
        step.held = static_cast<uint8_t>((step.held & ~MovementButtons) | MovementHeld(self));
    if (n % 333 == 5 && !self.dead)
        step.tapped |= ButtonAttack;
    if (n % 150 == 7 && !self.dead && self.onGround)
        step.actions.push_back(LocalAction::Jump);
    if (n % 1000 > 400 && n % 1000 < 700)
        step.yawTurn = 0.21f * static_cast<float>(n % 7 - 3);
    if (n % 500 > 450)
        step.pitchTurn = -0.42f;
    if (n == 1200 || n == 2400)
        step.actions.push_back(LocalAction::Kill);
    if (n % 53 == 9 && self.dead)
        step.actions.push_back(LocalAction::Respawn);
    return step;
}

std::vector<uint32_t> PlayScriptedMatch(const std::function<void(const StepInput_t&)>& runStep)
{
    MatchSeed = ScriptedMatchSeed;
    // The seed goes in before the island and the spawns, so that random draws made from here on
    // repeat from run to run.
    SeedRandom(MatchSeed);
    GenerateHeightsAndSpawns();
    PlayerCount = ScriptedMatchPlayers;
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p].isBot = p != LocalPlayer;
        PlayerNames[p] = p == LocalPlayer ? "Player 1" : "Bot " + std::to_string(p);
        Respawn(p);
    }
    std::vector<uint32_t> seconds;
    for (int n = 0; n < ScriptedMatchSeconds * DemoStepsPerSecond; ++n) {
        runStep(ScriptedHumanStep(n));
        if ((n + 1) % DemoStepsPerSecond == 0)
            seconds.push_back(SimulationChecksum());
    }
    return seconds;
}
