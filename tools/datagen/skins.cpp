// The default bots and their skins. Each skin is wrapped round a GLU sphere:
// the picture's top row wraps the sphere's lowest point, its bottom row the top,
// and its middle column faces the model's front, with columns left of the middle
// on the viewer's left. Features are therefore placed in degrees on the sphere
// as seen from in front of the model (see OnSphere), and come out upright.
#include "datagen.h"

#include <cmath>

const std::vector<BotLook> Roster = {
    // name      body             trim             skin             hair             eyes
    {"Ashby", {30, 140, 140}, {230, 196, 60}, {236, 196, 160}, {96, 60, 30}, {40, 90, 160}},
    {"Brisk", {190, 40, 40}, {44, 44, 48}, {250, 210, 180}, {230, 200, 100}, {50, 120, 60}},
    {"Corvin", {110, 50, 160}, {220, 220, 220}, {200, 150, 110}, {24, 20, 20}, {90, 60, 30}},
    {"Dace", {40, 80, 190}, {240, 150, 30}, {160, 110, 80}, {40, 28, 20}, {60, 40, 20}},
    {"Ember", {230, 110, 20}, {90, 30, 10}, {244, 204, 170}, {170, 50, 20}, {40, 130, 80}},
    {"Flint", {120, 120, 130}, {200, 40, 40}, {220, 180, 150}, {150, 150, 150}, {70, 90, 120}},
    {"Gorse", {220, 200, 40}, {40, 110, 40}, {120, 80, 56}, {20, 16, 14}, {50, 30, 20}},
    {"Hollis", {40, 150, 60}, {240, 240, 240}, {230, 186, 150}, {200, 120, 40}, {30, 100, 150}},
};

namespace {

// The face on the head, in degrees on the sphere seen from in front (see OnSphere).
// Adjust the look here: eyes a little above the equator, the mouth below them.
struct FaceLayout
{
    float eyeUp = 12, eyeAcross = 22;        // centre of each eye
    float eyeHalfWidth = 11, eyeHalfHeight = 8;
    float pupilHalfWidth = 5, pupilHalfHeight = 5;
    float browUp = 24, browHalfWidth = 14, browHalfHeight = 3;
    float noseUp = -2, noseHalfWidth = 6, noseHalfHeight = 5;
    float mouthUp = -18, mouthHalfWidth = 24, mouthHalfHeight = 4;
    float hairlineFront = 38, hairlineBack = -25; // the hair covers everything above
};
constexpr FaceLayout Face;

constexpr Rgb White{245, 245, 240}, MouthColour{120, 34, 34}, BootColour{46, 40, 38};

// A skin pixel's place on its sphere: `across` in degrees to the viewer's right of
// the front line (when looking at the model's face), `up` the latitude in degrees.
struct SpherePoint
{
    float across, up;
};

SpherePoint OnSphere(int x, int y, int size)
{
    const float s = (x + 0.5f) / size, t = (y + 0.5f) / size;
    return {(s - 0.5f) * 360, t * 180 - 90};
}

// Whether p lies inside the ellipse of the given half sizes (in degrees) round a
// point; distances across shrink towards the poles as they do on the sphere.
bool Inside(SpherePoint p, float across, float up, float halfWidth, float halfHeight)
{
    const float dx = (p.across - across) * std::cos(p.up * 3.14159265f / 180) / halfWidth;
    const float dy = (p.up - up) / halfHeight;
    return dx * dx + dy * dy <= 1;
}

bool InsidePair(SpherePoint p, float across, float up, float halfWidth, float halfHeight)
{
    return Inside(p, -across, up, halfWidth, halfHeight) || Inside(p, across, up, halfWidth, halfHeight);
}

// Cloth or skin: the colour with soft wrapping folds and a little grain.
Rgb Material(Rgb colour, float px, float py, int size, uint32_t seed, float depth)
{
    const float fold = Fractal(px, py, size, 4, 2, seed) - 0.5f;
    const float grain = Hash01(static_cast<uint32_t>(px), static_cast<uint32_t>(py), seed + 3) - 0.5f;
    return Scale(colour, 1 + depth * fold + 0.04f * grain);
}

template <typename Shade> Image PaintSkin(int size, Shade shade)
{
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) = shade(OnSphere(x, y, size), x + 0.5f, y + 0.5f);
    return image;
}

} // namespace

Image HeadSkin(const BotLook& bot)
{
    return PaintSkin(64, [&](SpherePoint p, float px, float py) {
        const float hairline = Face.hairlineFront +
                               (Face.hairlineBack - Face.hairlineFront) * SmoothStep(40, 110, std::fabs(p.across));
        if (p.up > hairline)
            return Material(bot.hair, px, py, 64, 51, 0.35f);
        if (InsidePair(p, Face.eyeAcross, Face.eyeUp, Face.pupilHalfWidth, Face.pupilHalfHeight))
            return bot.eyes;
        if (InsidePair(p, Face.eyeAcross, Face.eyeUp, Face.eyeHalfWidth, Face.eyeHalfHeight))
            return White;
        if (InsidePair(p, Face.eyeAcross, Face.browUp, Face.browHalfWidth, Face.browHalfHeight))
            return Scale(bot.hair, 0.8f);
        if (Inside(p, 0, Face.mouthUp, Face.mouthHalfWidth, Face.mouthHalfHeight))
            return MouthColour;
        Rgb skin = Material(bot.skin, px, py, 64, 53, 0.06f);
        if (Inside(p, 0, Face.noseUp, Face.noseHalfWidth, Face.noseHalfHeight))
            skin = Scale(skin, 0.86f);
        // The chin and neck, hidden in the body, darken a little.
        return Scale(skin, 0.8f + 0.2f * SmoothStep(-80, -30, p.up));
    });
}

// A shirt with an emblem on the chest, a belt and trousers in the trim colour.
Image BodySkin(const BotLook& bot)
{
    return PaintSkin(64, [&](SpherePoint p, float px, float py) {
        const float diamond = std::fabs(p.across) / 20 + std::fabs(p.up - 28) / 20;
        if (p.up < -38)
            return Material(bot.trim, px, py, 64, 61, 0.25f);
        if (p.up < -26)
            return Material(Scale(bot.trim, 0.45f), px, py, 64, 63, 0.1f);
        if (diamond <= 1)
            return Material(diamond > 0.7f ? Scale(bot.trim, 0.6f) : bot.trim, px, py, 64, 65, 0.1f);
        return Material(bot.body, px, py, 64, 67, 0.3f);
    });
}

// Trouser legs in the trim colour ending in dark boots.
Image LegSkin(const BotLook& bot)
{
    return PaintSkin(32, [&](SpherePoint p, float px, float py) {
        if (p.up < -15)
            return Material(BootColour, px, py, 32, 71, 0.3f);
        return Material(bot.trim, px, py, 32, 73, 0.25f);
    });
}

// Gloves: the body colour, darker, with a light cuff round the wrist side.
Image HandSkin(const BotLook& bot)
{
    return PaintSkin(32, [&](SpherePoint p, float px, float py) {
        if (std::fabs(p.across - 180) < 30 || std::fabs(p.across + 180) < 30)
            return Material(bot.trim, px, py, 32, 81, 0.1f);
        return Material(Scale(bot.body, 0.7f), px, py, 32, 83, 0.25f);
    });
}
