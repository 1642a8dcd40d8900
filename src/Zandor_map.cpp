// The island's terrain mesh and display lists, the view frustum, and the drawing of each frame.
#include "Zandor_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"

bool GenerateMap()
{
    GenerateHeightsAndSpawns();
    MakeTerrainTiles();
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

// ---- Terrain tiles and display lists --------------------------------------------

std::vector<TileBounds> TerrainTiles;

namespace {

// The tiles whose lists are not compiled yet, by index; empty ones are compiled.
std::vector<TerrainTile> PendingTiles;

constexpr int TileColumns = (LastCell + 1) / TileColumnWidth;
constexpr int TileBands = (2 * LastCell) / TileBandWidth + 1;
static_assert(TileColumns * TileBands <= MaxTerrainTiles);

// A cell's top and the faces of its grid point belong to the tile of that point.
int TileOf(const MeshVertex& corner)
{
    const int x = static_cast<int>(corner.x), y = static_cast<int>(corner.y);
    return x / TileColumnWidth * TileBands + (x + y) / TileBandWidth;
}

void Include(TileBounds& bounds, const MeshVertex& v)
{
    bounds.minX = std::min(bounds.minX, v.x);
    bounds.maxX = std::max(bounds.maxX, v.x);
    bounds.minXY = std::min(bounds.minXY, v.x + v.y);
    bounds.maxXY = std::max(bounds.maxXY, v.x + v.y);
    bounds.minZ = std::min(bounds.minZ, v.z);
    bounds.maxZ = std::max(bounds.maxZ, v.z);
}

void SendTops(const std::vector<MeshVertex>& top)
{
    glBindTexture(GL_TEXTURE_2D, TextureNames[WorldTextureEntry(WorldTexture::Grass)]);
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, 1);
    for (const MeshVertex& v : top) {
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

void SendCliffs(const std::vector<MeshQuad>& cliffs)
{
    glBindTexture(GL_TEXTURE_2D, TextureNames[WorldTextureEntry(WorldTexture::Grave)]);
    glBegin(GL_QUADS);
    for (const MeshQuad& quad : cliffs) {
        glNormal3f(quad.nx, quad.ny, quad.nz);
        for (const MeshVertex& v : quad.v) {
            glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    glEnd();
}

}  // namespace

std::vector<TerrainTile> SplitTerrainMesh(const TerrainMesh& mesh)
{
    constexpr float Huge = 1e30f;
    std::vector<TerrainTile> grid(TileColumns * TileBands, TerrainTile{{}, {Huge, -Huge, Huge, -Huge, Huge, -Huge}});
    for (size_t i = 0; i + 6 <= mesh.top.size(); i += 6) {
        TerrainTile& tile = grid[TileOf(mesh.top[i])];
        for (size_t k = i; k < i + 6; ++k) {
            tile.mesh.top.push_back(mesh.top[k]);
            Include(tile.bounds, mesh.top[k]);
        }
    }
    for (const MeshQuad& quad : mesh.cliffs) {
        TerrainTile& tile = grid[TileOf(quad.v[0])];
        tile.mesh.cliffs.push_back(quad);
        for (const MeshVertex& v : quad.v)
            Include(tile.bounds, v);
    }
    std::vector<TerrainTile> tiles;
    for (TerrainTile& tile : grid)
        if (!tile.mesh.top.empty() || !tile.mesh.cliffs.empty())
            tiles.push_back(std::move(tile));
    return tiles;
}

void MakeTerrainTiles()
{
    TerrainTiles.clear();
    PendingTiles.clear();
    if (DisplayListBase == 0)
        return;  // no context, no lists to fill
    PendingTiles = SplitTerrainMesh(BuildTerrainMesh(HeightField));
    for (const TerrainTile& tile : PendingTiles)
        TerrainTiles.push_back(tile.bounds);
}

void CompilePendingTerrainTiles()
{
    for (size_t i = 0; i < PendingTiles.size(); ++i) {
        const GLuint lists = DisplayListBase + TerrainTileListOffset + 2 * static_cast<GLuint>(i);
        glNewList(lists, GL_COMPILE);
        SendTops(PendingTiles[i].mesh.top);
        glEndList();
        glNewList(lists + 1, GL_COMPILE);
        SendCliffs(PendingTiles[i].mesh.cliffs);
        glEndList();
    }
    PendingTiles.clear();
    PendingTiles.shrink_to_fit();
}

void CompileTerrainTiles()
{
    MakeTerrainTiles();
    CompilePendingTerrainTiles();
}

void CompileTerrainList()
{
    if (DisplayListBase == 0)
        return;
    const TerrainMesh mesh = BuildTerrainMesh(HeightField);
    glNewList(DisplayListBase + TerrainListOffset, GL_COMPILE);
    SendTops(mesh.top);
    SendCliffs(mesh.cliffs);
    glEndList();
}

// ---- What the view can show --------------------------------------------------------

bool ViewCulling = true;
bool DrawSavings = true;

namespace {

// Far beyond what float rounding moves a vertex of this world (coordinates below 300).
constexpr double CullMargin = 0.01;

double Distance(const double plane[4], double x, double y, double z)
{
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

// False when every point lies outside one plane.
template <size_t N>
bool AnyInside(const ViewFrustum& view, const double (&points)[N][3])
{
    for (const auto& plane : view.planes) {
        bool allOutside = true;
        for (const auto& p : points)
            allOutside = allOutside && Distance(plane, p[0], p[1], p[2]) < -CullMargin;
        if (allOutside)
            return false;
    }
    return true;
}

}  // namespace

ViewFrustum FrustumFromMatrices(const double projection[16], const double modelview[16])
{
    double clip[4][4];  // [row][column] of projection x model-view
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            clip[r][c] = 0;
            for (int k = 0; k < 4; ++k)
                clip[r][c] += projection[k * 4 + r] * modelview[c * 4 + k];
        }
    // Inside is -w <= x, y, z <= w: each plane is row 3 plus or minus row 0, 1 or 2.
    ViewFrustum view;
    for (int i = 0; i < 6; ++i) {
        const double sign = i % 2 == 0 ? 1 : -1;
        double* plane = view.planes[i];
        for (int c = 0; c < 4; ++c)
            plane[c] = clip[3][c] + sign * clip[i / 2][c];
        const double length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (int c = 0; c < 4; ++c)
            plane[c] /= length;
    }
    return view;
}

bool SphereInView(const ViewFrustum& view, float x, float y, float z, float radius)
{
    for (const auto& plane : view.planes)
        if (Distance(plane, x, y, z) < -(double{radius} + CullMargin))
            return false;
    return true;
}

bool TileInView(const ViewFrustum& view, const TileBounds& tile)
{
    double corners[8][3];
    for (int i = 0; i < 8; ++i) {
        const double x = i & 1 ? tile.maxX : tile.minX;
        const double xy = i & 2 ? tile.maxXY : tile.minXY;
        corners[i][0] = x;
        corners[i][1] = xy - x;
        corners[i][2] = i & 4 ? tile.maxZ : tile.minZ;
    }
    return AnyInside(view, corners);
}

// ---- Frame rendering -------------------------------------------------------------

#include <cstdio>
#include <utility>

#include "Zandor_font.h"
#include "gl_surface.h"

float LavaScrollS = 0, LavaScrollT = 0;
float FpsValue = 0, FpsSampleTimer = 0;
std::array<int32_t, MaxPlayers> ScoreboardPings = NoPings;

namespace {

constexpr float EyeHeight = 2.5f;
constexpr uint32_t TextColour = 0;  // black; the glyph's brightness is its opacity
constexpr float HudPlane = -1;      // heads-up positions are eye coordinates on z = -1
constexpr float HudTop = 0.95f;
constexpr float HudRow = 0.05f;
constexpr float ScoreboardLeft = 0.9166667f;

// 6 x 6 RGBA, bottom row first: G opaque green, . transparent; the plus is symmetric.
constexpr char CrosshairRows[6][7] = {"..GG..", "..GG..", "GGGGGG", "GGGGGG", "..GG..", "..GG.."};

constexpr std::array<uint8_t, 6 * 6 * 4> MakeCrosshair()
{
    std::array<uint8_t, 6 * 6 * 4> image{};
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            if (CrosshairRows[row][column] == 'G') {
                image[(row * 6 + column) * 4 + 1] = 255;
                image[(row * 6 + column) * 4 + 3] = 255;
            }
        }
    }
    return image;
}

constexpr std::array<uint8_t, 6 * 6 * 4> Crosshair = MakeCrosshair();

void DrawSky()
{
    if (Players[LocalPlayer].dead) {
        const GLfloat fog[] = {0.9f, 0, 0, 0};
        glClearColor(0.9f, 0, 0, 1);
        glFogfv(GL_FOG_COLOR, fog);
    } else {
        const GLfloat fog[] = {0.9f, 0.9f, 1.0f, 0};
        glClearColor(0.9f, 0.9f, 1.0f, 1);
        glFogfv(GL_FOG_COLOR, fog);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawTile(size_t tile, GLuint part)
{
    if (tile < PendingTiles.size()) {
        if (part == 0)
            SendTops(PendingTiles[tile].mesh.top);
        else
            SendCliffs(PendingTiles[tile].mesh.cliffs);
        return;
    }
    glCallList(DisplayListBase + TerrainTileListOffset + 2 * static_cast<GLuint>(tile) + part);
}

// Tops of every tile in view, then their faces: the order of the whole list.
void DrawTerrain(const ViewFrustum& view)
{
    if (!ViewCulling) {
        glCallList(DisplayListBase + TerrainListOffset);
        return;
    }
    bool shown[MaxTerrainTiles];
    const size_t tiles = std::min<size_t>(TerrainTiles.size(), MaxTerrainTiles);
    for (size_t i = 0; i < tiles; ++i)
        shown[i] = TileInView(view, TerrainTiles[i]);
    for (const GLuint part : {0u, 1u})
        for (size_t i = 0; i < tiles; ++i)
            if (shown[i])
                DrawTile(i, part);
}

// The plane reaches 128 units past the land on every side; the picture repeats every 4 units
// and drifts with the scroll offsets. It is sent as a grid of tiles rather than one quad: GL
// may take fog distances at the corners only, and corners far behind the eye would then fog
// the whole plane away.
void DrawLava(const ViewFrustum& view)
{
    constexpr float Near = -128, Far = 256, Tile = 16;
    glBindTexture(GL_TEXTURE_2D, TextureNames[WorldTextureEntry(WorldTexture::Lava)]);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    for (float x = Near; x < Far; x += Tile) {
        for (float y = Near; y < Far; y += Tile) {
            const float corners[4][2] = {{x, y}, {x + Tile, y}, {x + Tile, y + Tile}, {x, y + Tile}};
            const double points[4][3] = {{x, y, LavaLevel}, {x + Tile, y, LavaLevel}, {x + Tile, y + Tile, LavaLevel},
                                         {x, y + Tile, LavaLevel}};
            if (ViewCulling && !AnyInside(view, points))
                continue;
            for (const auto& c : corners) {
                glTexCoord2f(LavaScrollS + c[0] / 4, LavaScrollT + c[1] / 4);
                glVertex3f(c[0], c[1], LavaLevel);
            }
        }
    }
    glEnd();
}

// A rocket out of view still moves the matrix there and back: the rounding of that round
// trip is part of where the later rockets and the models are drawn.
void DrawRockets(const ViewFrustum& view)
{
    for (int r = 0; r < RocketCount; ++r) {
        const Rocket& rocket = Rockets[r];
        const bool flying = rocket.blastAge == 0;
        const bool shown = !ViewCulling || SphereInView(view, rocket.x, rocket.y, rocket.z, flying ? 0.5f : rocket.blastAge);
        glColor4f(0, 0, 0, 0.5f);
        glTranslatef(rocket.x, rocket.y, rocket.z);
        if (shown && flying && DrawSavings) {
            glCallList(SharedSphereList(RocketSphere));
        } else if (shown && flying) {
            gluSphere(SphereQuadric, 0.5, 10, 10);
        } else if (shown) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, TextureNames[WorldTextureEntry(WorldTexture::Explosion)]);
            gluSphere(SphereQuadric, rocket.blastAge, 20, 20);
            glDisable(GL_TEXTURE_2D);
        }
        glTranslatef(-rocket.x, -rocket.y, -rocket.z);
    }
}

void DrawOtherPlayers(const ViewFrustum& view)
{
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& player = Players[p];
        if (p == LocalPlayer ||
            (ViewCulling && !SphereInView(view, player.x, player.y, player.z + ModelCentreHeight, ModelRadius)))
            continue;
        glPushMatrix();
        glTranslatef(player.x, player.y, player.z + EyeHeight);
        glRotatef(180 - player.yaw, 0, 0, 1);  // the model's front is its -y
        glRotatef(-player.pitch, 1, 0, 0);
        glCallList(DisplayListBase + p);
        glRotatef(player.pitch, 1, 0, 0);      // the body stays upright
        glCallList(DisplayListBase + BodyListOffset + p);
        glPopMatrix();
    }
}

// What shares a glDrawPixels: the kill feed's lines, and the scoreboard with the frame rate.
enum HeadsUpBatch { CrosshairBatch, KillFeedBatch, ScoreboardBatch };

void AddScoreboard(std::vector<HeadsUpImage>& images)
{
    const std::array<int32_t, MaxPlayers> order = ScoreOrder();
    for (int i = 0; i < PlayerCount; ++i) {
        const int p = order[i];
        const float y = HudTop - HudRow * i;
        const std::string score = std::to_string(Players[p].frags);
        images.push_back(TextImage(PlayerNames[p], ScoreboardLeft, y, HudPlane, TextColour, ScoreboardBatch));
        // Scores end flush 375 pixels right of the centre, 300 pixels a unit.
        const float x = (750.0f - 2.0f * GlyphWidth * static_cast<float>(score.size())) / 600.0f;
        images.push_back(TextImage(score, x, y, HudPlane, TextColour, ScoreboardBatch));
        if (ScoreboardPings[p] < 0)
            continue;
        // Pings end flush a glyph's width left of the names.
        const std::string ping = std::to_string(ScoreboardPings[p]);
        const float pingX = ScoreboardLeft - static_cast<float>(GlyphWidth * (ping.size() + 1)) / 300.0f;
        images.push_back(TextImage(ping, pingX, y, HudPlane, TextColour, ScoreboardBatch));
    }
}

}  // namespace

std::array<int32_t, MaxPlayers> ScoreOrder()
{
    std::array<int32_t, MaxPlayers> order;
    for (int i = 0; i < MaxPlayers; ++i)
        order[i] = i;
    for (int a = 0; a < PlayerCount - 1; ++a) {
        for (int b = a + 1; b < PlayerCount; ++b) {
            if (Players[order[b]].frags > Players[order[a]].frags)
                std::swap(order[a], order[b]);
        }
    }
    return order;
}

void SampleFrameRate(float frameTime)
{
    if (FpsSampleTimer > 0) {
        FpsSampleTimer -= frameTime;
        return;
    }
    if (frameTime > 0)
        FpsValue = 1 / frameTime;
    FpsSampleTimer = 0.2f;
}

std::string FpsText(float fps)
{
    char text[64];
    // Seven digits before the point at most; beyond that the exponent form.
    std::snprintf(text, sizeof text, fps < 1e7f ? "FPS: %.3f" : "FPS: %.6E", static_cast<double>(fps));
    return text;
}

ViewFrustum LocalPlayerView()
{
    const PlayerSlot& eye = Players[LocalPlayer];
    glLoadIdentity();
    gluLookAt(0, 0, 0, 0, 1, 0, 0, 0, 1);
    glRotatef(-eye.pitch, 1, 0, 0);
    glRotatef(eye.yaw, 0, 0, 1);
    glTranslatef(-eye.x, -eye.y, -(eye.z + EyeHeight));
    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    return FrustumFromMatrices(projection, modelview);
}

void DrawHeadsUpItems()
{
    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glClear(GL_DEPTH_BUFFER_BIT);

    std::vector<HeadsUpImage> images;
    images.push_back({std::vector<uint8_t>(Crosshair.begin(), Crosshair.end()), 6, 6, -0.0075f, -0.01f, HudPlane,
                      CrosshairBatch});
    for (int i = 0; i < KillFeed.count; ++i)
        images.push_back(
            TextImage(KillFeed.lines[i], -4.0f / 3.0f, HudTop - HudRow * i, HudPlane, TextColour, KillFeedBatch));
    AddScoreboard(images);
    SampleFrameRate(RealFrameTime);
    images.push_back(
        TextImage(FpsText(FpsValue), ScoreboardLeft, 0.9f - HudRow * PlayerCount, HudPlane, TextColour, ScoreboardBatch));

    if (DrawSavings)
        DrawImagesInBatches(images);
    else
        DrawImagesOneByOne(images);
}

// At another field of view the layer would move with it: wider, its rows overlap; narrower,
// they leave the screen.
void DrawHeadsUp()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    LoadPerspective(DefaultFov);
    glMatrixMode(GL_MODELVIEW);
    DrawHeadsUpItems();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void DrawScene()
{
    LavaScrollS += 0.08f * RealFrameTime;
    LavaScrollT += 0.12f * RealFrameTime;
    DrawSky();
    const ViewFrustum view = LocalPlayerView();
    DrawTerrain(view);
    DrawLava(view);
    glDisable(GL_TEXTURE_2D);
    DrawRockets(view);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    DrawOtherPlayers(view);
}

// The scene goes to the rasterizer before the heads-up layer is composed, so that the two
// overlap: the layer's pictures are made on the processor while the scene is filled in.
void DrawFrame()
{
    DrawScene();
    glFlush();
    DrawHeadsUp();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glFlush();
}

// The first frame after the start-up is drawn from the terrain tiles' vertices; their lists
// are compiled once it is on the screen.
void RenderFrame()
{
    DrawFrame();
    plat::SwapBuffers(WindowDC);
    CompilePendingTerrainTiles();
}
