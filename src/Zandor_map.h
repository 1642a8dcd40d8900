// The world: the height field and spawn points made at start-up, the terrain mesh
// compiled from them, and the drawing of each frame.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Zandor_plr.h"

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

// Fills HeightField and SpawnPoints from RandomBelow and compiles the terrain list.
bool GenerateMap();
// The generation steps alone, without the GL list (tests, benchmarks).
void GenerateHeightsAndSpawns();
// Two of those steps on their own: the base heights of the whole grid, and one hill
// (noise over the 32 x 32 square around (cx, cy), both in 32 .. 95, and a paraboloid of
// peak `top`).
void SetBaseHeights();
void AddHill(int cx, int cy, double top);

// Terrain mesh geometry, computed from a height field without GL.
struct MeshVertex {
    float x, y, z;
    float s, t;
};
struct MeshQuad {
    float nx, ny, nz;
    MeshVertex v[4];
};
struct TerrainMesh {
    std::vector<MeshVertex> top;    // six vertices a land cell, normal (0, 0, 1)
    std::vector<MeshQuad> cliffs;   // vertical faces from shore edges down to LavaLevel
};
// `heights` has HeightField's layout. Cells and edges come in x-major, y-minor order, at each
// grid point the edge along x before the edge along y; a quad's vertices are in drawing order.
TerrainMesh BuildTerrainMesh(const float* heights);
// Replays BuildTerrainMesh(HeightField) into display list DisplayListBase + 32.
void CompileTerrainList();

extern float LavaScrollS, LavaScrollT;
extern float FpsValue, FpsSampleTimer;
// Draws the frame from the local player's eye and swaps; changes no game state.
void RenderFrame();
// RenderFrame without the swap: the finished frame stays in the back buffer.
void DrawFrame();
// Player indices by frags, highest first, in the order the scoreboard's swap pass leaves them;
// the first PlayerCount entries are used.
std::array<int32_t, MaxPlayers> ScoreOrder();
// Takes a frame-rate sample once every 0.2 s of frame time; a frame time of 0 keeps the last value.
void SampleFrameRate(float frameTime);
// The frame-rate line: "FPS: " and the value with three decimals.
std::string FpsText(float fps);
