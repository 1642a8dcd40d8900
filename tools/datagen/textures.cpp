// The four world textures and the heads-up font picture. The textures are drawn
// with GL_REPEAT, so each is built from noise that wraps over its 64 pixels.
#include "datagen.h"

#include "font7x14.h"

#include <cmath>

namespace {

constexpr int TextureSize = 64;

// Fills a texture from a function of the pixel centre.
template <typename Shade> Image Paint(Shade shade)
{
    Image image(TextureSize, TextureSize);
    for (int y = 0; y < TextureSize; ++y)
        for (int x = 0; x < TextureSize; ++x)
            image.At(x, y) = shade(x + 0.5f, y + 0.5f, x, y);
    return image;
}

// Grain of +-amount / 2 per pixel.
float Grain(int x, int y, uint32_t seed, float amount)
{
    return (Hash01(x, y, seed) - 0.5f) * amount;
}

} // namespace

// Every terrain cell shows the whole picture, 128 times across the land: soft
// patches and a faint grain, little contrast, so that it does not shimmer far off.
Image GrassTexture()
{
    return Paint([](float px, float py, int x, int y) {
        const Rgb dark{54, 94, 36}, light{74, 118, 44}, dry{96, 116, 52};
        Rgb c = Mix(dark, light, Fractal(px, py, TextureSize, 4, 3, 11));
        c = Mix(c, dry, 0.5f * SmoothStep(0.55f, 0.8f, Fractal(px, py, TextureSize, 2, 2, 13)));
        const float grain = Grain(x, y, 17, 10);
        return Rgb{c.r + 0.6f * grain, c.g + grain, c.b + 0.4f * grain};
    });
}

// Molten rock in red, orange and yellow, swirled by warping the noise, under
// islands of dark crust whose rims still glow.
Image LavaTexture()
{
    return Paint([](float px, float py, int x, int y) {
        // Shifting by periodic noise keeps the picture periodic.
        const float wx = px + 14 * (Fractal(px, py, TextureSize, 2, 3, 21) - 0.5f);
        const float wy = py + 14 * (Fractal(px, py, TextureSize, 2, 3, 22) - 0.5f);
        const float flow = Fractal(wx, wy, TextureSize, 8, 3, 23);
        const float vein = 1 - std::fabs(2 * Fractal(wx, wy, TextureSize, 4, 3, 24) - 1);
        const Rgb molten = Ramp({{0.2f, {140, 18, 4}},
                                 {0.4f, {215, 60, 6}},
                                 {0.58f, {248, 140, 18}},
                                 {0.75f, {255, 220, 80}},
                                 {0.9f, {255, 245, 170}}},
                                0.6f * flow + 0.55f * vein * vein - 0.1f);
        const float island = Fractal(wy, wx, TextureSize, 8, 2, 25);
        const float crust = SmoothStep(0.58f, 0.63f, island);
        const float rim = SmoothStep(0.53f, 0.59f, island) * (1 - crust);
        const Rgb rock = Ramp({{0.3f, {28, 10, 6}}, {0.7f, {72, 26, 12}}}, Fractal(px, py, TextureSize, 8, 2, 27));
        const Rgb c = Mix(Mix(molten, {255, 190, 60}, 0.6f * rim), rock, crust);
        return Rgb{c.r + Grain(x, y, 29, 8), c.g + Grain(x, y, 29, 4), c.b};
    });
}

// Cliff faces: the picture's rows run down the cliff ten times, its columns once
// across an edge, so the strata are bands of rows, with pebbles pressed into them.
Image GraveTexture()
{
    return Paint([](float px, float py, int x, int y) {
        const float layerPos = py + 5 * (ValueNoise(px, py, TextureSize, 2, 31) - 0.5f);
        const float layer = ValueNoise(0, layerPos, TextureSize, 8, 33);
        Rgb c = Ramp({{0.2f, {82, 76, 72}},
                      {0.45f, {124, 110, 94}},
                      {0.65f, {146, 134, 116}},
                      {0.85f, {104, 92, 84}}},
                     layer);
        const CellDistance pebble = CellDistances(px, py, TextureSize, 16, 35);
        const float gap = 1 - SmoothStep(0.0f, 1.2f, pebble.second - pebble.nearest);
        const float dome = 1 - Clamp01(pebble.nearest / 3.0f);
        c = Scale(c, 0.82f + 0.2f * pebble.nearestTone + 0.14f * dome - 0.25f * gap);
        const float grain = Grain(x, y, 37, 14);
        return Rgb{c.r + grain, c.g + grain, c.b + grain};
    });
}

// Fire for the blast sphere: bright tongues of yellow and white in orange and red.
Image BlastTexture()
{
    return Paint([](float px, float py, int, int) {
        const float n = Fractal(px, py, TextureSize, 4, 4, 41);
        const float ridge = 1 - std::fabs(2 * Fractal(px, py, TextureSize, 2, 3, 43) - 1);
        const float heat = Clamp01(0.55f * n + 0.6f * ridge - 0.15f);
        return Ramp({{0.15f, {110, 12, 0}},
                     {0.35f, {210, 45, 0}},
                     {0.55f, {250, 130, 10}},
                     {0.75f, {255, 215, 70}},
                     {0.92f, {255, 250, 210}}},
                    heat);
    });
}

// 16 x 16 cells of 7 x 14, white glyphs on black; cell 16 * row + column holds the
// glyph of that byte.
Image FontPicture()
{
    Image image(16 * Font7x14Width, 16 * Font7x14Height);
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < Font7x14Height; ++y)
            for (int x = 0; x < Font7x14Width; ++x)
                if (Font7x14[code][y] >> (6 - x) & 1)
                    image.At(code % 16 * Font7x14Width + x, code / 16 * Font7x14Height + y) = {255, 255, 255};
    return image;
}
