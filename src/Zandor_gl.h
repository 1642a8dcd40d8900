// The OpenGL context and its fixed render state, the textures, the bot roster and the bot models.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_plr.h"

namespace plat {
struct Form;
struct DeviceContext;
struct RenderContext;
struct Bitmap;
}

// The texture entries by name: each player slot's skins, then the world's textures.
enum class Skin { Head, Body, Leg, Hand, Count };
enum class WorldTexture { Grass, Lava, Grave, Explosion, Count };
constexpr int SkinEntriesPerSlot = 10;
constexpr int SkinEntry(int slot, Skin skin) { return SkinEntriesPerSlot * slot + static_cast<int>(skin); }
constexpr int WorldTextureEntry(WorldTexture texture)
{
    return SkinEntriesPerSlot * MaxPlayers + static_cast<int>(texture);
}
constexpr int TextureCount = WorldTextureEntry(WorldTexture::Count);
static_assert(static_cast<int>(Skin::Count) <= SkinEntriesPerSlot &&
                  SkinEntry(MaxPlayers - 1, Skin::Count) <= WorldTextureEntry(WorldTexture::Grass),
              "a slot's skins would overwrite the next slot's, or the world's textures");
// The display lists: the head of slot p at + p, its body at + 16 + p, the whole terrain at + 32,
// from + 33 two for each terrain tile (its tops, then its cliffs), then one for each sphere
// that the models and the flying rockets share.
constexpr int BodyListOffset = 16;
constexpr int TerrainListOffset = 32;
constexpr int TerrainTileListOffset = 33;
constexpr int MaxTerrainTiles = 128;
constexpr int SphereListOffset = TerrainTileListOffset + 2 * MaxTerrainTiles;
enum SharedSphere { HeadSphere, BodySphere, LimbSphere, RocketSphere, SharedSphereCount };
constexpr int DisplayListCount = SphereListOffset + SharedSphereCount;

extern plat::DeviceContext* WindowDC;
extern plat::RenderContext* RenderContext;
extern GLUquadric* SphereQuadric;
extern GLuint DisplayListBase;  // first of DisplayListCount lists: heads, bodies, terrain, spheres
extern GLuint TextureNames[TextureCount];

bool InitOpenGL(plat::Form* window);
void ShutdownOpenGL(plat::Form* window);
// The heads-up layer is laid out for this field of view and keeps that place at every other.
constexpr int DefaultFov = 90;
void ApplyProjection(int fov);
// The perspective of a field of view into the current matrix, nothing else.
void LoadPerspective(int fov);
int SetupPixelFormat(plat::DeviceContext* dc);  // 0 on success, 1 on failure
void SetDefaultMaterial();

void LoadTexturesAndModels();
GLuint SharedSphereList(SharedSphere sphere);
// The region of the loaded picture at (left, top), width x height, as texture entry; opaque white outside the picture.
void UploadTexture(int entry, int left, int top, int width, int height);
// The RGBA texels UploadTexture sends for a region of a picture.
std::vector<uint8_t> TextureRegion(const plat::Bitmap& picture, int left, int top, int width, int height);

// The roster slot whose skins a session draws on slot p, held by name: the roster's slot of
// that name when the roster (its names, slot 1 first) holds it, else one chosen by p,
// cycling through the roster; NoSkin, untextured, when the roster is empty. The server
// names its bots from the same roster file, so its bots wear their own skins.
constexpr int NoSkin = -1;
int SessionSkinSlot(const std::vector<std::string>& roster, const std::string& name, int p);
// Every slot of the session's tables gets head and body lists in the skins of its name,
// compiled when its skin first differs from what its lists show.
void ShowSessionModels();
// The lists of the single-player match again: the roster's bots in their own skins, the
// other slots empty, as the loading left them.
void BringBackRosterModels();
