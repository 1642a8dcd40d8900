// The pieces of the build-time generator of the game's Data folder: pictures,
// tileable noise, the bot skins and the two sounds. Everything is computed from
// fixed seeds, so every build writes the same bytes.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct Rgb
{
    float r = 0, g = 0, b = 0; // 0 .. 255, clamped when written
};

Rgb Mix(Rgb a, Rgb b, float amount);
Rgb Scale(Rgb c, float factor);
float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);
// The colour at v along stops given in rising order of `at`, blended between them.
struct ColourStop
{
    float at;
    Rgb colour;
};
Rgb Ramp(std::initializer_list<ColourStop> stops, float v);

// A picture with row 0 at the top.
struct Image
{
    int width, height;
    std::vector<Rgb> pixels;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Errors end the generator with their message.
struct GenError
{
    std::string message;
};

// Files: a 24-bit Windows bitmap, and a 16-bit mono PCM WAVE from samples in -1 .. 1.
void WriteBitmap(const std::string& path, const Image& image);
void WriteWave(const std::string& path, const std::vector<float>& samples, int sampleRate);
void WriteText(const std::string& path, const std::string& text);

// Noise that repeats every `size` pixels on both axes, so a size x size picture tiles.
// ValueNoise is smooth with `cells` lattice cells across the size (cells must divide
// evenly into the lattice); Fractal adds `octaves` of it, doubling the cells each
// time. Both return 0 .. 1. CellDistances gives the distances (in pixels) to the
// nearest and second nearest of cells x cells scattered points (Worley noise),
// and a value in 0 .. 1 that tells the nearest point from its neighbours.
float ValueNoise(float x, float y, int size, int cells, uint32_t seed);
float Fractal(float x, float y, int size, int cells, int octaves, uint32_t seed);
struct CellDistance
{
    float nearest, second, nearestTone;
};
CellDistance CellDistances(float x, float y, int size, int cells, uint32_t seed);
// A hash of integers to 0 .. 1, for per-pixel grain.
float Hash01(uint32_t a, uint32_t b, uint32_t seed);

// The world textures (64 x 64, tileable) and the heads-up font picture.
Image GrassTexture();
Image LavaTexture();
Image GraveTexture();
Image BlastTexture();
Image FontPicture();

// The bot roster and each bot's four skin pictures.
struct BotLook
{
    const char* name;
    Rgb body, trim, skin, hair, eyes;
};
extern const std::vector<BotLook> Roster;
Image HeadSkin(const BotLook& bot);
Image BodySkin(const BotLook& bot);
Image LegSkin(const BotLook& bot);
Image HandSkin(const BotLook& bot);

// The sounds, as samples in -1 .. 1 at SoundRate.
constexpr int SoundRate = 22050;
std::vector<float> FireSound();
std::vector<float> ExplosionSound();
