// Terrain and spawn-point generation, the terrain mesh, and the drawing of each frame.
#include "Zandor_map.h"

#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"

// ---- Terrain and spawn points ----------------------------------------------------

float HeightField[MapSize * MapSize];
SpawnPoint SpawnPoints[SpawnPointCount];

float HeightAt(int a, int b)
{
    if (a < 0 || a >= MapSize || b < 0 || b >= MapSize)
        return LavaLevel;
    return HeightField[a * MapSize + b];
}

void GenerateHeightsAndSpawns() {}

bool GenerateMap()
{
    GenerateHeightsAndSpawns();
    CompileTerrainList();
    return true;
}

// ---- Terrain mesh geometry -------------------------------------------------------

TerrainMesh BuildTerrainMesh(const float*)
{
    return {};
}

// ---- Terrain display list --------------------------------------------------------

void CompileTerrainList() {}

// ---- Frame rendering -------------------------------------------------------------

float LavaScrollS = 0, LavaScrollT = 0;
float FpsValue = 0, FpsSampleTimer = 0;

void RenderFrame() {}
