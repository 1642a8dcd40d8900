/*
 * Puts the game into one known state before each input and afterwards looks for changes that a
 * command must not make. InitFuzzGame runs once and saves the default key table; ResetFuzzGame
 * restores it, respawns the players and copies slots, names and kill feed. CheckGameInvariants
 * compares the live globals with those copies, so it needs a reset before it, and the first broken
 * rule ends the run through FuzzFail.
 */
#include "fuzz_game.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_netgame.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

Key_t DefaultBindings[BindingCount];
PlayerSlot StartSlots[MaxPlayers];
std::string StartNames[MaxPlayerNames];
KillFeed_t StartFeed;

// The isfinite test matters for NaN, which would slip past the range checks because its
// comparisons with both limits are false.
bool Whole(float v) { return std::isfinite(v) && v == std::floor(v); }

bool OnSpawnPoint(const PlayerSlot& p)
{
    // Exact comparison is intended: a player moved by even the smallest amount no longer matches.
    for (const SpawnPoint& s : SpawnPoints)
        if (p.x == s.x && p.y == s.y)
            return true;
    return false;
}

bool OneOf(float v, float a, float b, float c) { return v == a || v == b || v == c; }

// What "bind" stores: three words joined by two blanks, the first not empty, never a ";".
bool BoundByCommand(const std::string& command)
{
    // Words may be empty: "jump  " has two blanks and passes as "jump" followed by two empty
    // words.
    size_t blanks = 0;
    for (char c : command)
        blanks += c == ' ';
    return blanks == 2 && !command.empty() && command[0] != ' ' && command.find(';') == std::string::npos;
}

// Compares bits rather than values, so 0.0 and -0.0 differ while an unchanged NaN still counts as
// equal.
bool SameSlot(const PlayerSlot& a, const PlayerSlot& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameFeed(const KillFeed_t& a, const KillFeed_t& b)
{
    if (a.count != b.count)
        return false;
    // Goes through all four lines whatever count says, so a change beyond the lines in use is
    // noticed too.
    for (int i = 0; i < 4; ++i)
        if (a.lines[i] != b.lines[i] || a.timeLeft[i] != b.timeLeft[i])
            return false;
    return true;
}

}  // namespace

void InitFuzzGame()
{
    MakeFuzzIsland();
    InitKeyTable();
    ForbidGameSessions();
    for (int i = 0; i < BindingCount; ++i)
        DefaultBindings[i] = BindingTable[i];
}

void ResetFuzzGame()
{
    ResetGameState();
    RefreshBusy = false;
    frmCon = nullptr;
    for (int i = 0; i < BindingCount; ++i)
        BindingTable[i] = DefaultBindings[i];
    // The copies below must be taken after this, or the respawn itself would look like a change
    // made by a command.
    RespawnFuzzPlayers();
    std::memcpy(StartSlots, Players, sizeof Players);  // padding too, for the byte comparison
    for (int i = 0; i < MaxPlayerNames; ++i)
        StartNames[i] = PlayerNames[i];
    StartFeed = KillFeed;
}

void CheckConsoleInvariants()
{
    if (ConsoleBuffer.count < 0 || ConsoleBuffer.count > ConsoleRows)
        FuzzFail("console count outside 0 .. 32");
    for (int i = 0; i < ConsoleBuffer.count; ++i)
        if (ConsoleBuffer.lines[i].size() > ConsoleColumns)
            FuzzFail("console line longer than 60 characters");
    if (RefreshBusy)
        FuzzFail("RefreshBusy left set");
}

void CheckGameInvariants()
{
    const GameSettings_t& s = GameSettings;
    if (s.fov < 10 || s.fov > 120)
        FuzzFail("fov outside 10 .. 120");
    if (!Whole(s.sensitivity) || s.sensitivity < 1 || s.sensitivity > 25)
        FuzzFail("sensitivity not a whole number in 1 .. 25");
    if (!Whole(s.cl_forwardspeed) || s.cl_forwardspeed < 1 || s.cl_forwardspeed > 1000)
        FuzzFail("cl_forwardspeed not a whole number in 1 .. 1000");
    if (!Whole(s.cl_sidespeed) || s.cl_sidespeed < 1 || s.cl_sidespeed > 1000)
        FuzzFail("cl_sidespeed not a whole number in 1 .. 1000");

    CheckConsoleInvariants();

    if (PlayerCount != FuzzPlayers || RocketCount != 0)
        FuzzFail("a command changed the player or rocket count");
    for (int i = 0; i < BindingCount; ++i) {
        if (BindingTable[i].name != DefaultBindings[i].name)
            FuzzFail("a key name changed");
        // A binding passes if it is still the default, even one that "bind" could not have
        // produced.
        if (BindingTable[i].command != DefaultBindings[i].command && !BoundByCommand(BindingTable[i].command))
            FuzzFail("a binding holds what bind cannot store");
    }

    // The local player: moved only by a respawn, turned only by the +/- rates.
    const PlayerSlot& local = Players[LocalPlayer];
    if (!OnSpawnPoint(local) || local.z != 0 || local.frags != 0)
        FuzzFail("the local player left its spawn point or scored");
    if ((local.velZ != 0 && local.velZ != JumpSpeed) || local.velX != 0 || local.velY != 0)
        FuzzFail("the local player's velocity is not one a command sets");
    // Exactly one of the two must hold: rising at JumpSpeed means off the ground, and a velZ of 0
    // means standing on it.
    if ((local.velZ == JumpSpeed) == local.onGround)
        FuzzFail("jump speed and ground contact disagree");
    if (!OneOf(local.pitchRate, 0, 5, -5) || !OneOf(local.yawRate, 0, 5, -5))
        FuzzFail("a turning rate other than 0, 5 or -5");
    const std::string& name = PlayerNames[LocalPlayer];
    // The starting name is accepted as it is, even with a blank in it as in "Player 1"; a new name
    // must be a single word.
    if (name != StartNames[LocalPlayer] && (name.empty() || name.find_first_of(" ;") != std::string::npos))
        FuzzFail("the local name is not one word");
    // Runs to MaxPlayers, not PlayerCount, so that writes to unused slots are caught as well.
    for (int p = 0; p < MaxPlayers; ++p)
        if (p != LocalPlayer && !SameSlot(Players[p], StartSlots[p]))
            FuzzFail("a command changed another player");
    for (int i = 0; i < MaxPlayerNames; ++i)
        if (i != LocalPlayer && PlayerNames[i] != StartNames[i])
            FuzzFail("a command changed another player's name");
    if (!SameFeed(KillFeed, StartFeed))
        FuzzFail("a command changed the kill feed");
}
