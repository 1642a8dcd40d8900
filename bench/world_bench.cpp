// World generation, the terrain mesh and the movement update of a full player table.
#include <benchmark/benchmark.h>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"

// Times three pieces of the world code on their own: generating the heights and spawns, building
// the terrain mesh, and one movement update for every slot of the player table. Each benchmark
// seeds the dice with 1 before its loop, so separate runs start from the same sequence. The mesh
// and movement benchmarks make their map once, outside the timed loop.
static void BM_GenerateHeightsAndSpawns(benchmark::State& state)
{
    SeedRandom(1);
    for (auto _ : state) {
        GenerateHeightsAndSpawns();
        benchmark::DoNotOptimize(HeightField);
    }
}
BENCHMARK(BM_GenerateHeightsAndSpawns);

static void BM_BuildTerrainMesh(benchmark::State& state)
{
    SeedRandom(1);
    GenerateHeightsAndSpawns();
    size_t triangles = 0, faces = 0;
    for (auto _ : state) {
        const TerrainMesh mesh = BuildTerrainMesh(HeightField);
        triangles = mesh.top.size() / 3;
        faces = mesh.cliffs.size();
        benchmark::DoNotOptimize(mesh.top.data());
    }
    state.counters["triangles"] = double(triangles);
    state.counters["faces"] = double(faces);
}
BENCHMARK(BM_BuildTerrainMesh);

// Sixteen players walking and turning over a generated map, spread over land and lava.
static void BM_MoveSixteenPlayers(benchmark::State& state)
{
    SeedRandom(1);
    GenerateHeightsAndSpawns();
    FrameTime = 0.01f;
    for (int p = 0; p < MaxPlayers; ++p) {
        Players[p] = PlayerSlot{};
        Players[p].x = SpawnPoints[p].x;
        Players[p].y = SpawnPoints[p].y;
        Players[p].onGround = true;
        Players[p].yawRate = 30;
        Players[p].moveForward = true;
    }
    // Nothing puts the players back between iterations, so each one goes on from where the last
    // left them.
    for (auto _ : state) {
        for (int p = 0; p < MaxPlayers; ++p) {
            benchmark::DoNotOptimize(UpdateVertical(p));
            UpdateHorizontal(p);
        }
    }
    benchmark::DoNotOptimize(Players);
}
BENCHMARK(BM_MoveSixteenPlayers);
