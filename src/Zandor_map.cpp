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

    SampleFrameRate(FrameTime);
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
    LavaScrollS += 0.08f * FrameTime;
    LavaScrollT += 0.12f * FrameTime;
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
