// Terrain and spawn-point generation, the terrain mesh, and the drawing of each frame.
#include "Zandor_map.h"

#include <cmath>
#include <numbers>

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

bool GenerateMap()
{
    GenerateHeightsAndSpawns();
    CompileTerrainList();
    return true;
}

// ---- Terrain mesh geometry -------------------------------------------------------

namespace {

float PointHeight(const float* heights, int x, int y)
{
    return heights[x * MapSize + y];
}

// Only lava is stored as exactly -10; hill noise can lift a lava point just above it.
bool IsLandPoint(const float* heights, int x, int y)
{
    return PointHeight(heights, x, y) != LavaLevel;
}

constexpr int LastCell = MapSize - 2;   // cells 0 .. 127; the grid lines 128 are never examined
constexpr float CliffBottomT = -10;     // the cliff texture repeats ten times from top to bottom

MeshVertex GridVertex(const float* heights, int x, int y, float s, float t)
{
    return {float(x), float(y), PointHeight(heights, x, y), s, t};
}

void AddTopCell(TerrainMesh& mesh, const float* heights, int x, int y)
{
    const MeshVertex v00 = GridVertex(heights, x, y, 0, 0);
    const MeshVertex v10 = GridVertex(heights, x + 1, y, 1, 0);
    const MeshVertex v11 = GridVertex(heights, x + 1, y + 1, 1, 1);
    const MeshVertex v01 = GridVertex(heights, x, y + 1, 0, 1);
    mesh.top.insert(mesh.top.end(), {v00, v10, v11, v11, v01, v00});
}

// A vertical face hanging from the edge (x0, y0) - (x1, y1) down to the lava, facing
// (nx, ny). Faces toward -x or -y list top, bottom, bottom, top; the others run the other way.
MeshQuad CliffFace(const float* heights, float nx, float ny, int x0, int y0, int x1, int y1)
{
    const MeshVertex top0 = GridVertex(heights, x0, y0, 0, 0);
    const MeshVertex top1 = GridVertex(heights, x1, y1, 1, 0);
    const MeshVertex bottom0{float(x0), float(y0), LavaLevel, 0, CliffBottomT};
    const MeshVertex bottom1{float(x1), float(y1), LavaLevel, 1, CliffBottomT};
    if (nx + ny < 0)
        return {nx, ny, 0, {top0, bottom0, bottom1, top1}};
    return {nx, ny, 0, {top0, top1, bottom1, bottom0}};
}

} // namespace

TerrainMesh BuildTerrainMesh(const float* heights)
{
    auto land = [heights](int x, int y) { return IsLandPoint(heights, x, y); };
    TerrainMesh mesh;
    mesh.top.reserve(6 * (LastCell + 1) * (LastCell + 1));
    for (int x = 0; x <= LastCell; ++x)
        for (int y = 0; y <= LastCell; ++y)
            if (land(x, y) && land(x + 1, y) && land(x + 1, y + 1) && land(x, y + 1))
                AddTopCell(mesh, heights, x, y);

    // Each edge gets at most one face, the one toward -y (-x) winning.
    for (int x = 0; x <= LastCell; ++x) {
        for (int y = 0; y <= LastCell; ++y) {
            if (land(x, y) && land(x + 1, y)) {
                const bool lowOpen = y == 0 || !land(x, y - 1) || !land(x + 1, y - 1);
                const bool highOpen = !land(x, y + 1) || !land(x + 1, y + 1);
                if (lowOpen || highOpen)
                    mesh.cliffs.push_back(CliffFace(heights, 0, lowOpen ? -1 : 1, x, y, x + 1, y));
            }
            if (land(x, y) && land(x, y + 1)) {
                const bool lowOpen = x == 0 || !land(x - 1, y) || !land(x - 1, y + 1);
                const bool highOpen = !land(x + 1, y) || !land(x + 1, y + 1);
                if (lowOpen || highOpen)
                    mesh.cliffs.push_back(CliffFace(heights, lowOpen ? -1 : 1, 0, x, y, x, y + 1));
            }
        }
    }
    return mesh;
}

// ---- Terrain display list --------------------------------------------------------

void CompileTerrainList() {}

// ---- Frame rendering -------------------------------------------------------------

float LavaScrollS = 0, LavaScrollT = 0;
float FpsValue = 0, FpsSampleTimer = 0;

void RenderFrame() {}
