// Tileable noise and small colour helpers. Lattices wrap, so every noise here
// repeats exactly over the picture size and the textures tile without a seam.
#include "datagen.h"

#include <algorithm>
#include <cmath>

// Noise here is a pure function of position and seed, with no stored state, so equal arguments
// repeat a picture. Hash01 turns lattice indices into numbers from 0 up to 1; ValueNoise blends
// four of them, and Fractal sums ValueNoise at rising detail. CellDistances uses the same hash to
// scatter one point per cell. Both lattices pass their indices through Wrap before hashing, which
// joins opposite edges.
float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The edges must differ, since their distance is the divisor. Halfway between them gives 0.5; a
// quarter of the way gives about 0.16.
float SmoothStep(float edge0, float edge1, float v)
{
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

Rgb Mix(Rgb a, Rgb b, float amount)
{
    return {a.r + (b.r - a.r) * amount, a.g + (b.g - a.g) * amount, a.b + (b.b - a.b) * amount};
}

Rgb Scale(Rgb c, float factor)
{
    return {c.r * factor, c.g * factor, c.b * factor};
}

// Needs at least one stop, in rising order. Values beyond either end take the end colour; with
// stops at 0.3 and 0.7, 0.4 mixes in a quarter of the second.
Rgb Ramp(std::initializer_list<ColourStop> stops, float v)
{
    const ColourStop* previous = stops.begin();
    if (v <= previous->at)
        return previous->colour;
    for (const ColourStop& stop : stops) {
        if (v <= stop.at)
            return Mix(previous->colour, stop.colour, (v - previous->at) / (stop.at - previous->at));
        previous = &stop;
    }
    return previous->colour;
}

namespace {

uint32_t Hash(uint32_t a, uint32_t b, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B9u ^ a * 0x85EBCA6Bu ^ b * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// The remainder of a negative number is negative in C++, hence the added n: -1 with n = 8 gives 7.
int Wrap(int i, int n)
{
    return ((i % n) + n) % n;
}

// The slope is zero at 0 and 1, so neighbouring cells meet without a crease.
float Fade(float t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

} // namespace

float Hash01(uint32_t a, uint32_t b, uint32_t seed)
{
    // Keeps 24 bits, which a float holds exactly; converting all 32 could round up to 1.
    return static_cast<float>(Hash(a, b, seed) >> 8) / static_cast<float>(1u << 24);
}

float ValueNoise(float x, float y, int size, int cells, uint32_t seed)
{
    // With size 64 and 4 cells, x = 40 lies at 2.5, halfway between corners 2 and 3.
    const float cellSize = static_cast<float>(size) / cells;
    const float gx = x / cellSize, gy = y / cellSize;
    const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
    const float fx = Fade(gx - ix), fy = Fade(gy - iy);
    auto corner = [&](int dx, int dy) {
        return Hash01(Wrap(ix + dx, cells), Wrap(iy + dy, cells), seed);
    };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

float Fractal(float x, float y, int size, int cells, int octaves, uint32_t seed)
{
    float sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        // Doubling keeps the cell count whole, so each octave still repeats over size.
        sum += amplitude * ValueNoise(x, y, size, cells << o, seed + 101 * o);
        weight += amplitude;
        amplitude *= 0.5f;
    }
    // Dividing by the total weight, 1.75 for three octaves, keeps the range of a single octave.
    return sum / weight;
}

CellDistance CellDistances(float x, float y, int size, int cells, uint32_t seed)
{
    const float cellSize = static_cast<float>(size) / cells;
    const int cx = static_cast<int>(std::floor(x / cellSize)), cy = static_cast<int>(std::floor(y / cellSize));
    CellDistance d{1e9f, 1e9f, 0};
    // Two cells each way are enough: the two nearest points lie within about 1.8 cells, and
    // anything outside this block is at least 2 away.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            // The wrapped index picks the point, the unwrapped one places it. With 16 cells,
            // column -1 borrows column 15's point but sits left of zero, so distances hold across
            // the edge.
            const uint32_t hx = Wrap(nx, cells), hy = Wrap(ny, cells);
            const float px = (nx + Hash01(hx, hy, seed)) * cellSize;
            const float py = (ny + Hash01(hx, hy, seed + 7)) * cellSize;
            const float dist = std::hypot(px - x, py - y);
            if (dist < d.nearest) {
                // The former nearest moves down before it is overwritten, or the second distance
                // would be lost.
                d.second = d.nearest;
                d.nearest = dist;
                d.nearestTone = Hash01(hx, hy, seed + 13);
            } else if (dist < d.second) {
                d.second = dist;
            }
        }
    return d;
}
