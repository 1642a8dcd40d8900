// The match's shared values and its one random sequence, which a demo saves and restores.
#include "Zandor_sim.h"

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

float FrameTime = 0;
uint32_t MatchSeed = 0;

namespace {
std::minstd_rand RandomGenerator;
}

void SeedRandom(uint32_t seed)
{
    RandomGenerator.seed(seed);
}

// The engine's text form is its one state value, which seeding with it restores.
uint32_t RandomState()
{
    std::ostringstream state;
    state << RandomGenerator;
    return static_cast<uint32_t>(std::stoul(state.str()));
}

int32_t RandomBelow(int32_t n)
{
    if (n == 0)
        return 0;
    // minstd_rand yields 1 .. 2^31 - 2; minus one gives 0 .. 2^31 - 3, close enough to 0 .. 2^31 - 1.
    const int32_t r = static_cast<int32_t>(RandomGenerator() - 1);
    return r % n;
}

int32_t Trunc(double v)
{
    if (std::isnan(v))
        return std::numeric_limits<int32_t>::min();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int32_t IntAbs(int32_t v)
{
    if (v == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
}
