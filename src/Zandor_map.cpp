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

void CompileTerrainList()
{
    if (DisplayListBase == 0)
        return;  // no context, no lists to fill
    const TerrainMesh mesh = BuildTerrainMesh(HeightField);
    glNewList(DisplayListBase + TerrainListOffset, GL_COMPILE);

    glBindTexture(GL_TEXTURE_2D, TextureNames[0]);
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, 1);
    for (const MeshVertex& v : mesh.top) {
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();

    glBindTexture(GL_TEXTURE_2D, TextureNames[2]);
    glBegin(GL_QUADS);
    for (const MeshQuad& quad : mesh.cliffs) {
        glNormal3f(quad.nx, quad.ny, quad.nz);
        for (const MeshVertex& v : quad.v) {
            glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    glEnd();

    glEndList();
}

// ---- Frame rendering -------------------------------------------------------------

#include <cstdio>
#include <utility>

#include "Untfont.h"
#include "gl_surface.h"

float LavaScrollS = 0, LavaScrollT = 0;
float FpsValue = 0, FpsSampleTimer = 0;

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

void PlaceCamera()
{
    const PlayerSlot& eye = Players[LocalPlayer];
    glLoadIdentity();
    gluLookAt(0, 0, 0, 0, 1, 0, 0, 0, 1);
    glRotatef(-eye.pitch, 1, 0, 0);
    glRotatef(eye.yaw, 0, 0, 1);
    glTranslatef(-eye.x, -eye.y, -(eye.z + EyeHeight));
}

// The plane reaches 128 units past the land on every side; the picture repeats every 4 units
// and drifts with the scroll offsets. It is sent as a grid of tiles rather than one quad: GL
// may take fog distances at the corners only, and corners far behind the eye would then fog
// the whole plane away.
void DrawLava()
{
    constexpr float Near = -128, Far = 256, Tile = 16;
    glBindTexture(GL_TEXTURE_2D, TextureNames[1]);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    for (float x = Near; x < Far; x += Tile) {
        for (float y = Near; y < Far; y += Tile) {
            const float corners[4][2] = {{x, y}, {x + Tile, y}, {x + Tile, y + Tile}, {x, y + Tile}};
            for (const auto& c : corners) {
                glTexCoord2f(LavaScrollS + c[0] / 4, LavaScrollT + c[1] / 4);
                glVertex3f(c[0], c[1], LavaLevel);
            }
        }
    }
    glEnd();
}

void DrawRockets()
{
    for (int r = 0; r < RocketCount; ++r) {
        const Rocket& rocket = Rockets[r];
        glColor4f(0, 0, 0, 0.5f);
        glTranslatef(rocket.x, rocket.y, rocket.z);
        if (rocket.blastAge == 0) {
            gluSphere(SphereQuadric, 0.5, 10, 10);
        } else {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, TextureNames[3]);
            gluSphere(SphereQuadric, rocket.blastAge, 20, 20);
            glDisable(GL_TEXTURE_2D);
        }
        glTranslatef(-rocket.x, -rocket.y, -rocket.z);
    }
}

void DrawOtherPlayers()
{
    for (int p = 0; p < PlayerCount; ++p) {
        if (p == LocalPlayer)
            continue;
        const PlayerSlot& player = Players[p];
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

void DrawScoreboard()
{
    const std::array<int32_t, MaxPlayers> order = ScoreOrder();
    for (int i = 0; i < PlayerCount; ++i) {
        const int p = order[i];
        const float y = HudTop - HudRow * i;
        const std::string score = std::to_string(Players[p].frags);
        DrawFontText(PlayerNames[p], ScoreboardLeft, y, HudPlane, TextColour);
        // Scores end flush 375 pixels right of the centre, 300 pixels a unit.
        const float x = (750.0f - 2.0f * GlyphWidth * static_cast<float>(score.size())) / 600.0f;
        DrawFontText(score, x, y, HudPlane, TextColour);
    }
}

void DrawHeadsUp()
{
    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glClear(GL_DEPTH_BUFFER_BIT);

    glRasterPos3f(-0.0075f, -0.01f, HudPlane);
    glDrawPixels(6, 6, GL_RGBA, GL_UNSIGNED_BYTE, Crosshair.data());

    for (int i = 0; i < KillFeed.count; ++i)
        DrawFontText(KillFeed.lines[i], -4.0f / 3.0f, HudTop - HudRow * i, HudPlane, TextColour);

    DrawScoreboard();

    SampleFrameRate(RealFrameTime);
    DrawFontText(FpsText(FpsValue), ScoreboardLeft, 0.9f - HudRow * PlayerCount, HudPlane, TextColour);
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

void DrawFrame()
{
    LavaScrollS += 0.08f * RealFrameTime;
    LavaScrollT += 0.12f * RealFrameTime;
    DrawSky();
    PlaceCamera();
    glCallList(DisplayListBase + TerrainListOffset);
    DrawLava();
    glDisable(GL_TEXTURE_2D);
    DrawRockets();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    DrawOtherPlayers();
    DrawHeadsUp();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glFlush();
}

void RenderFrame()
{
    DrawFrame();
    plat::SwapBuffers(WindowDC);
}
