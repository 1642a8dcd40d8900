// What every fuzz target shares, the game's or the match's alone: the match it starts from
// (the fuzz island, the local player and two bots) and how it reports a broken rule.
#pragma once
#include <cstdint>

constexpr uint32_t FuzzIslandSeed = 7;
constexpr int FuzzPlayers = 3;

// The fuzz island, from FuzzIslandSeed.
void MakeFuzzIsland();
// The local player and two bots, named and respawned from a seed of their own.
void RespawnFuzzPlayers();
// A finding stops the run with the rule's name.
[[noreturn]] void FuzzFail(const char* rule);
