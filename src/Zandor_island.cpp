// The island: the height field and spawn points made from the random sequence at start-up.
#include "Zandor_island.h"

#include <algorithm>
#include <cmath>

#include "Zandor_sim.h"

float HeightField[MapSize * MapSize];
SpawnPoint SpawnPoints[SpawnPointCount];

float HeightAt(int a, int b)
{
    if (a < 0 || a >= MapSize || b < 0 || b >= MapSize)
        return LavaLevel;
    return HeightField[a * MapSize + b];
}

namespace {

constexpr int MapCentre = 64;
constexpr int HillCount = 5;
constexpr int HillHalfSize = 16;

float& Height(int x, int y)
{
    return HeightField[x * MapSize + y];
}

// The land disc of radius 64 around (centre, centre), strictly inside the circle.
bool InsideDisc(int x, int y, int centre)
{
    return (x - centre) * (x - centre) + (y - centre) * (y - centre) < 4096;
}

void PlaceSpawnPoints()
{
    for (SpawnPoint& spawn : SpawnPoints) {
        const float radius = static_cast<float>(RandomBelow(62));
        const int degrees = RandomBelow(360);
        const float angle = static_cast<float>(degrees * std::numbers::pi * (1.0 / 180));
        spawn.x = static_cast<int8_t>(Trunc(std::cos(double{angle}) * radius + MapCentre));
        spawn.y = static_cast<int8_t>(Trunc(std::sin(double{angle}) * radius + MapCentre));
    }
}

void RaiseHill()
{
    const int cx = 32 + RandomBelow(64);
    const int cy = 32 + RandomBelow(64);
    const double top = RandomBelow(2) + 1.5;
    AddHill(cx, cy, top);
}

} // namespace

// Each diagonal x - y = const is a random walk that never falls, starting near 1.0 on the
// low-x, low-y rim, where the diagonal predecessor lies outside the disc.
void SetBaseHeights()
{
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            if (!InsideDisc(x, y, MapCentre))
                Height(x, y) = LavaLevel;
            else if (!InsideDisc(x, y, MapCentre + 1))
                Height(x, y) = static_cast<float>(1.0 + RandomBelow(80) * 0.001);
            else
                Height(x, y) = static_cast<float>(Height(x - 1, y - 1) + RandomBelow(40) * 0.001);
        }
    }
}

// The noise covers the whole square, lava included: near the rim it can lift lava points.
void AddHill(int cx, int cy, double top)
{
    for (int dx = -HillHalfSize; dx < HillHalfSize; ++dx) {
        for (int dy = -HillHalfSize; dy < HillHalfSize; ++dy) {
            float& h = Height(cx + dx, cy + dy);
            h = static_cast<float>(h + RandomBelow(5) * 0.1);
            const int e = dx * dx + dy * dy;
            if (e < HillHalfSize * HillHalfSize)
                h = static_cast<float>(h + (top - e * top / (HillHalfSize * HillHalfSize)));
        }
    }
}

// Every height is rounded to single precision after each step; the draws come in a fixed
// order (spawn points, one per land point, then per hill its centre, peak and noise), so a
// seed always makes the same map.
void GenerateHeightsAndSpawns()
{
    PlaceSpawnPoints();
    SetBaseHeights();
    for (int i = 0; i < HillCount; ++i)
        RaiseHill();
}
