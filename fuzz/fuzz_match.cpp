/*
 * Builds the match that inputs start from out of two fixed seeds; the island comes first, since
 * players respawn on its spawn points.
 */
#include "fuzz_match.h"

#include <cstdio>
#include <cstdlib>

#include "Zandor_island.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"

namespace {

constexpr uint32_t FuzzPlayersSeed = 11;

}  // namespace

void MakeFuzzIsland()
{
    SeedRandom(FuzzIslandSeed);
    GenerateHeightsAndSpawns();
}

void RespawnFuzzPlayers()
{
    // Reseeding here keeps the respawns the same however many random numbers the previous input
    // drew.
    SeedRandom(FuzzPlayersSeed);
    PlayerCount = FuzzPlayers;
    PlayerNames[0] = "Player 1";
    PlayerNames[1] = "Ashby";
    PlayerNames[2] = "Brisk";
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p].isBot = p != LocalPlayer;
        Respawn(p);
    }
}

void FuzzFail(const char* rule)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", rule);
    std::abort();
}
