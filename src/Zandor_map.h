// The world as drawn: the terrain mesh compiled from the island, the view, and the drawing
// of each frame.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Zandor_island.h"
#include "Zandor_plr.h"

// Fills HeightField and SpawnPoints from RandomBelow and compiles the terrain list.
bool GenerateMap();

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

// The terrain in tiles, so that a frame sends only the tiles its view can show. A tile is a
// column of cells 16 wide along x, cut across by the diagonals x + y = 16 k; it holds the top
// of each of its cells and the faces hanging from each of its grid points, in the mesh's order.
// Drawn column by column, band by band, all tops before all faces, any two cells that touch
// keep the order the whole mesh gives them, and with it the pixels where faces meet at equal
// depth (the first drawn stays).
constexpr int TileColumnWidth = 16;
constexpr int TileBandWidth = 16;
struct TileBounds {
    float minX, maxX;    // of every vertex: x,
    float minXY, maxXY;  // x + y
    float minZ, maxZ;    // and height
};
struct TerrainTile {
    TerrainMesh mesh;
    TileBounds bounds;
};
// The tiles that hold any part of the mesh, in drawing order.
std::vector<TerrainTile> SplitTerrainMesh(const TerrainMesh& mesh);
// The bounds of the tiles last compiled; tile i has its tops in list
// DisplayListBase + TerrainTileListOffset + 2 i and its faces in the next one.
extern std::vector<TileBounds> TerrainTiles;
// Splits BuildTerrainMesh(HeightField) into tiles and sets TerrainTiles; until their lists
// are compiled, a frame sends the tiles' vertices themselves, the same picture.
void MakeTerrainTiles();
// Replays the tiles MakeTerrainTiles made into their display lists, if it has not been done.
void CompilePendingTerrainTiles();
// Both of them: the tiles and their lists at once.
void CompileTerrainTiles();
// Replays BuildTerrainMesh(HeightField) whole into display list DisplayListBase + 32: the
// terrain as one list, what a frame drew before the tiles (tests, benchmarks).
void CompileTerrainList();

// What a view can show: six planes a x + b y + c z + d >= 0 in world coordinates, (a, b, c)
// of unit length, from the view's projection and model-view matrices (GL's column order).
struct ViewFrustum {
    double planes[6][4];
};
ViewFrustum FrustumFromMatrices(const double projection[16], const double modelview[16]);
// False only when the sphere, or the tile's bounds, lie wholly outside one of the planes,
// beyond what the rounding of GL's transforms could move.
bool SphereInView(const ViewFrustum& view, float x, float y, float z, float radius);
bool TileInView(const ViewFrustum& view, const TileBounds& tile);
// Loads the local player's camera into the model-view matrix; the view it gives with the
// projection GL holds now.
ViewFrustum LocalPlayerView();
// A bot model lies within this sphere around the centre of its body, 1.25 below its head's.
constexpr float ModelRadius = 1.75f;
constexpr float ModelCentreHeight = 1.25f;  // above the feet
// On, a frame sends only the tiles, rockets, blasts and models its view can show; off, it
// sends everything as before the tiles, the whole terrain list included (which is then
// compiled by CompileTerrainList). The pictures are the same; tests compare them.
extern bool ViewCulling;
// On, the heads-up layer goes out in a few composed pictures and flying rockets from one
// display list; off, each text line is its own picture and each rocket its own sphere. The
// pictures are the same; tests compare them.
extern bool DrawSavings;

extern float LavaScrollS, LavaScrollT;
extern float FpsValue, FpsSampleTimer;
// Draws the frame from the local player's eye and swaps; changes no game state.
void RenderFrame();
// RenderFrame without the swap: the finished frame stays in the back buffer.
void DrawFrame();
// The frame's two parts: the world from the local player's eye, then the heads-up layer
// (crosshair, kill feed, scoreboard, frame rate) where the default field of view puts it.
void DrawScene();
void DrawHeadsUp();
// The heads-up layer in eye coordinates on the plane z = -1 under the projection GL holds:
// 300 pixels a unit, (0, 0) the screen's centre, at the default field of view. Leaves blending on.
void DrawHeadsUpItems();
// A network game's pings by slot, drawn on the scoreboard left of the names; -1 draws none
// (a bot's, and every slot's outside a network game).
constexpr std::array<int32_t, MaxPlayers> NoPings = [] {
    std::array<int32_t, MaxPlayers> pings{};
    pings.fill(-1);
    return pings;
}();
extern std::array<int32_t, MaxPlayers> ScoreboardPings;
// Player indices by frags, highest first, in the order the scoreboard's swap pass leaves them;
// the first PlayerCount entries are used.
std::array<int32_t, MaxPlayers> ScoreOrder();
// Takes a frame-rate sample once every 0.2 s of frame time; a frame time of 0 keeps the last value.
void SampleFrameRate(float frameTime);
// The frame-rate line: "FPS: " and the value with three decimals.
std::string FpsText(float fps);
