// The island: its height field and spawn points, made from the random sequence alone, so
// that SeedRandom(s); GenerateHeightsAndSpawns(); always gives the same island.
#pragma once
#include <cstdint>

constexpr int MapSize = 129;          // grid points per side, 0 .. 128
constexpr float LavaLevel = -10.0f;
constexpr int SpawnPointCount = 32;

struct SpawnPoint {
    int8_t x = 0, y = 0;
};

extern float HeightField[MapSize * MapSize];  // point (x, y) is element x * 129 + y
extern SpawnPoint SpawnPoints[SpawnPointCount];

// The stored height at (a, b); an index outside 0 .. 128 reads as LavaLevel.
float HeightAt(int a, int b);
inline bool IsLand(float height) { return height > LavaLevel; }

// Fills HeightField and SpawnPoints from RandomBelow, without the GL list (GenerateMap).
void GenerateHeightsAndSpawns();
// Two of those steps on their own: the base heights of the whole grid, and one hill
// (noise over the 32 x 32 square around (cx, cy), both in 32 .. 95, and a paraboloid of
// peak `top`).
void SetBaseHeights();
void AddHill(int cx, int cy, double top);
