/*
 * Checks that the seeded generator keeps its range and repeats its sequence, and that number
 * conversions saturate instead of overflowing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Zandor_main.h"

TEST(RandomBelow, StaysInRangeAndZeroForZero)
{
    SeedRandom(12345);
    EXPECT_EQ(RandomBelow(0), 0);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(RandomBelow(1), 0);
        const int r = RandomBelow(7);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 7);
    }
}

TEST(RandomBelow, SameSeedSameSequence)
{
    SeedRandom(99);
    int a[16];
    for (int& v : a)
        v = RandomBelow(1000);
    SeedRandom(99);
    for (int v : a)
        EXPECT_EQ(RandomBelow(1000), v);
}

TEST(RandomBelow, ItsStateCarriesTheSequenceOn)
{
    SeedRandom(2024);
    RandomBelow(100);
    const uint32_t state = RandomState();
    // The state lies within 1 to 2^31 - 2. Seeding with it resumes the sequence at the next draw.
    EXPECT_GE(state, 1u);
    EXPECT_LE(state, 2147483646u);
    int a[16];
    for (int& v : a)
        v = RandomBelow(1000);
    SeedRandom(state);
    for (int v : a)
        EXPECT_EQ(RandomBelow(1000), v);
}

TEST(Trunc, TowardZeroAndSaturated)
{
    struct Case { double in; int32_t out; };
    // A plain cast of NaN or an out-of-range value is undefined in C++, so those results are fixed
    // here.
    const Case cases[] = {{-0.5, 0}, {-1.5, -1}, {1.9, 1}, {0.0, 0}, {1e30, INT32_MAX},
                          {-1e30, INT32_MIN}, {NAN, INT32_MIN}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(Trunc(c.in), c.out) << c.in;
    // INT32_MIN has no positive counterpart in 32 bits.
    EXPECT_EQ(IntAbs(INT32_MIN), INT32_MAX);
    EXPECT_EQ(IntAbs(-5), 5);
}
