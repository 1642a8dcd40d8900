/*
 * Holds the expected checksums of a fixed match and the code that plays it. The script is a
 * function of the step number and a player's slot, with no memory of its own, so the same states
 * give the same inputs. PlayScriptedMatch resets the global match, feeds the inputs to the
 * caller's runStep and collects a checksum per simulated second, in the order of the table.
 */
#include "scripted_match.h"

#include <string>

#include "Zandor_island.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"
#include "Zandor_state.h"

// Each platform rounds some maths functions its own way (see the README's Demos), so each
// has its own values. When the simulation changes, raise GameVersion and put the new values
// here, from the message of the test that failed.
#ifdef _WIN32
const uint32_t ScriptedMatchChecksums[ScriptedMatchSeconds] = {
    0x6089D233, 0xCFEF0E8A, 0x77C53332, 0x7D1C4E23, 0x1A25346A, 0x29F4DC39,
    0x05DFD38D, 0xD092B912, 0x870405E0, 0x0E80E8B8, 0xA0689CDA, 0xA901739D,
    0xB4EC77C3, 0xD7524118, 0x724B3807, 0xDBAAE268, 0xAEA5B227, 0xC21F5951,
    0xE6A2FAD7, 0x0DA35204, 0x63A50A85, 0xA6EE3743, 0x9A0278AF, 0x2785E759,
    0xAC38C69A, 0x57BBC631, 0xF5A5EC9B, 0xDBBD0AD7, 0xC6DA349B, 0xD456864E,
    0x9F367EB3, 0x88B6A75C, 0xA40A6534, 0x2A413739, 0x92A99858, 0x50B9C7B7,
    0x10E71769, 0x82DAFE95, 0xE00C8F8B, 0xA6D605AE, 0x7D95E63D, 0x1A599890,
    0x0ABAE1F5, 0x742D47DE, 0x770CEC4A, 0x7DCAC3AE, 0xEC6D9A96, 0xF55F031D,
    0x77214AB7, 0x2A7087FE, 0xFB429E2E, 0x60117B7C, 0x27908945, 0x1248FC3D,
    0x77FEB571, 0xAD0E8BD3, 0x8884D105, 0x42735216, 0x354CA069, 0x31B47EF2,
};
#else
// Entry i belongs to the end of second i + 1. Keep the list at ScriptedMatchSeconds values: a
// shorter one still compiles, with zeros at its end. The extern declaration in the header gives
// this const array external linkage.
const uint32_t ScriptedMatchChecksums[ScriptedMatchSeconds] = {
    0x6089D233, 0xCFEF0E8A, 0x77C53332, 0x7D1C4E23, 0x1A25346A, 0x01203A1A,
    0x05DFD38D, 0xD092B912, 0x870405E0, 0x0E80E8B8, 0xA0689CDA, 0xA901739D,
    0xB4EC77C3, 0xD7524118, 0x724B3807, 0xDBAAE268, 0xAEA5B227, 0xC21F5951,
    0xE6A2FAD7, 0x0DA35204, 0x63A50A85, 0xA6EE3743, 0x9A0278AF, 0x2785E759,
    0xAC38C69A, 0x57BBC631, 0xF5A5EC9B, 0xDBBD0AD7, 0xC6DA349B, 0xD456864E,
    0x9F367EB3, 0x88B6A75C, 0xA40A6534, 0x2A413739, 0x92A99858, 0x50B9C7B7,
    0x10E71769, 0x82DAFE95, 0xE00C8F8B, 0xA6D605AE, 0x7D95E63D, 0x1A599890,
    0x0ABAE1F5, 0x742D47DE, 0x770CEC4A, 0x7DCAC3AE, 0xEC6D9A96, 0xF55F031D,
    0x77214AB7, 0x2A7087FE, 0xFB429E2E, 0x60117B7C, 0x27908945, 0x1248FC3D,
    0x77FEB571, 0xAD0E8BD3, 0x8884D105, 0x42735216, 0x354CA069, 0x31B47EF2,
};
#endif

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
    return ScriptedStep(n, Players[LocalPlayer]);
}

StepInput_t ScriptedStep(int n, const PlayerSlot& self)
{
    // The periods differ, so the held buttons overlap in changing combinations: at step 791
    // forward (791 % 700 = 91), left (791) and back (791 % 410 = 381) are down together.
    StepInput_t step;
    if (n % 700 < 300)
        step.held |= ButtonMoveForward;
    if (n % 900 > 600)
        step.held |= ButtonMoveLeft;
    if (n % 410 > 380)
        step.held |= ButtonMoveBack;
    if (n % 250 < 40)
        step.held |= ButtonAttack;
    // Takes the movement bits from the slot while dead, so that the input changes no movement key;
    // attack may still be held.
    if (self.dead)
        step.held = static_cast<uint8_t>((step.held & ~MovementButtons) | MovementHeld(self));
    if (n % 333 == 5 && !self.dead)
        step.tapped |= ButtonAttack;
    if (n % 150 == 7 && !self.dead && self.onGround)
        step.actions.push_back(LocalAction::Jump);
    // The factor runs from -3 to 3, so seven steps in a row cancel out; step 401 gives 401 % 7 - 3
    // = -1, a turn of -0.21.
    if (n % 1000 > 400 && n % 1000 < 700)
        step.yawTurn = 0.21f * static_cast<float>(n % 7 - 3);
    if (n % 500 > 450)
        step.pitchTurn = -0.42f;
    if (n == 1200 || n == 2400)
        step.actions.push_back(LocalAction::Kill);
    // After the kill at step 1200, the first step that can ask for a respawn is 1228, which is 53
    // * 23 + 9.
    if (n % 53 == 9 && self.dead)
        step.actions.push_back(LocalAction::Respawn);
    return step;
}

std::vector<uint32_t> PlayScriptedMatch(const std::function<void(const StepInput_t&)>& runStep)
{
    MatchSeed = ScriptedMatchSeed;
    SeedRandom(MatchSeed);
    GenerateHeightsAndSpawns();
    PlayerCount = ScriptedMatchPlayers;
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p].isBot = p != LocalPlayer;
        PlayerNames[p] = p == LocalPlayer ? "Player 1" : "Bot " + std::to_string(p);
        Respawn(p);
    }
    std::vector<uint32_t> seconds;
    for (int n = 0; n < ScriptedMatchSeconds * static_cast<int>(StepsPerSecond); ++n) {
        runStep(ScriptedHumanStep(n));
        // Steps count from 0, so n + 1 have run by now and the checksum covers whole seconds.
        if ((n + 1) % static_cast<int>(StepsPerSecond) == 0)
            seconds.push_back(SimulationChecksum());
    }
    return seconds;
}
