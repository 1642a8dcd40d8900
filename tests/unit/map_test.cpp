/*
 * Checks the generated island: the shape and slope of the land, the spawn points, the hills raised
 * on it, and how mesh and physics treat points that a hill lifts outside the island. Each test
 * seeds the random generator first, so its map can be repeated. Heights live in the global
 * HeightField, which every generation overwrites, so tests that compare two maps copy the first.
 * Two tests also depend on the order and number of random draws: spawn points, then base heights,
 * then hills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

// A circle of radius 64 around (64, 64), without its edge: (0, 64) gives 4096 and is lava, (1, 64)
// gives 3969 and is land. It takes coordinates off the grid too, which the diagonal test needs.
bool InLandDisc(int x, int y)
{
    return (x - 64) * (x - 64) + (y - 64) * (y - 64) < 4096;
}

float H(int x, int y)
{
    return HeightField[x * MapSize + y];
}

}  // namespace

TEST(BaseHeights, LandIsExactlyTheDisc)
{
    SeedRandom(7);
    SetBaseHeights();
    int land = 0;
    for (int x = 0; x < MapSize; ++x)
        for (int y = 0; y < MapSize; ++y) {
            ASSERT_EQ(IsLand(H(x, y)), InLandDisc(x, y)) << x << "," << y;
            if (InLandDisc(x, y)) {
                ASSERT_GE(H(x, y), 1.0f);
            } else {
                ASSERT_EQ(H(x, y), LavaLevel);
            }
            land += InLandDisc(x, y);
        }
    // The whole-number points strictly inside the circle. The four at distance exactly 64 are left
    // out, and the lines below check each of them.
    EXPECT_EQ(land, 12849);
    EXPECT_FALSE(IsLand(H(0, 64)));
    EXPECT_FALSE(IsLand(H(64, 0)));
    EXPECT_FALSE(IsLand(H(128, 64)));
    EXPECT_FALSE(IsLand(H(64, 128)));
    EXPECT_TRUE(IsLand(H(1, 64)));
}

TEST(BaseHeights, RimStartsNearOneAndDiagonalsNeverFall)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SeedRandom(seed);
        SetBaseHeights();
        int rimPoints = 0;
        for (int x = 0; x < MapSize; ++x)
            for (int y = 0; y < MapSize; ++y) {
                if (!InLandDisc(x, y))
                    continue;
                // Heights build up along diagonals. A land point whose predecessor (x - 1, y - 1)
                // is lava begins one, near height 1; every later point may rise a little over its
                // predecessor but not drop.
                if (!InLandDisc(x - 1, y - 1)) {
                    ++rimPoints;
                    ASSERT_GE(H(x, y), 1.0f);
                    ASSERT_LE(H(x, y), 1.0791f);
                } else {
                    const float rise = H(x, y) - H(x - 1, y - 1);
                    ASSERT_GE(rise, 0.0f) << x << "," << y;
                    ASSERT_LT(rise, 0.0391f) << x << "," << y;
                }
            }
        EXPECT_GT(rimPoints, 100);
    }
}

TEST(GenerateHeightsAndSpawns, SameSeedSameMapAndSpawnPoints)
{
    SeedRandom(2024);
    GenerateHeightsAndSpawns();
    // Copies are needed because the next run writes over both arrays. The comparison is bit for
    // bit, with no tolerance.
    const std::vector<float> heights(HeightField, HeightField + MapSize * MapSize);
    std::vector<SpawnPoint> spawns(SpawnPoints, SpawnPoints + SpawnPointCount);

    SeedRandom(2024);
    GenerateHeightsAndSpawns();
    EXPECT_EQ(std::memcmp(heights.data(), HeightField, sizeof HeightField), 0);
    EXPECT_EQ(std::memcmp(spawns.data(), SpawnPoints, sizeof SpawnPoints), 0);

    // Another seed must give another map, or the equality above could come from a generator that
    // ignores its seed.
    SeedRandom(2025);
    GenerateHeightsAndSpawns();
    EXPECT_NE(std::memcmp(heights.data(), HeightField, sizeof HeightField), 0);
}

// 64 spawn draws, one per land point, and per hill 3 + 1024: a map takes no more and no fewer.
TEST(GenerateHeightsAndSpawns, TakesAFixedNumberOfDraws)
{
    // Comes to 64 + 12849 + 5135 = 18048. The 1024 are the 32 x 32 points of a hill's noise
    // square. The count holds only if each draw advances the generator equally, whatever its
    // bound.
    constexpr int draws = 64 + 12849 + 5 * (3 + 1024);
    SeedRandom(11);
    for (int i = 0; i < draws; ++i)
        RandomBelow(1000);
    const int next = RandomBelow(1000000);

    SeedRandom(11);
    GenerateHeightsAndSpawns();
    // The same next number means both runs stopped at the same place in the sequence; the wide
    // range makes a chance match unlikely.
    EXPECT_EQ(RandomBelow(1000000), next);
}

TEST(GenerateHeightsAndSpawns, SpawnPointsAreOnLandInsideTheRim)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SeedRandom(seed);
        GenerateHeightsAndSpawns();
        for (const SpawnPoint& sp : SpawnPoints) {
            ASSERT_GE(sp.x, 3);
            ASSERT_LE(sp.x, 125);
            ASSERT_GE(sp.y, 3);
            ASSERT_LE(sp.y, 125);
            // One unit tighter than the land disc, so a spawn point keeps off the outermost ring
            // of land.
            ASSERT_LT((sp.x - 64) * (sp.x - 64) + (sp.y - 64) * (sp.y - 64), 63 * 63);
            ASSERT_TRUE(IsLand(H(sp.x, sp.y))) << "seed " << seed;
        }
    }
}

TEST(GenerateHeightsAndSpawns, HillsOnlyRaise)
{
    SeedRandom(5);
    // Two draws per spawn point. Skipping them puts SetBaseHeights at the same place in the
    // sequence as inside the full generation, so base is that map before its hills.
    for (int i = 0; i < 2 * SpawnPointCount; ++i)  // the spawn points' draws come first
        RandomBelow(1);
    SetBaseHeights();
    const std::vector<float> base(HeightField, HeightField + MapSize * MapSize);
    SeedRandom(5);
    GenerateHeightsAndSpawns();
    for (int i = 0; i < MapSize * MapSize; ++i)
        ASSERT_GE(HeightField[i], base[i]) << i;
}

// A centre at a corner of its range: the noise square reaches past the rim and lifts lava
// points to -9.9 .. -9.6 (or leaves them), while the paraboloid stays inside the disc.
TEST(AddHill, CornerCentreLiftsLavaPointsOutsideTheDisc)
{
    SeedRandom(3);
    SetBaseHeights();
    AddHill(32, 32, 2.5);
    int lifted = 0;
    for (int x = 16; x < 48; ++x)
        for (int y = 16; y < 48; ++y) {
            if (InLandDisc(x, y))
                continue;
            const float h = H(x, y);
            // Noise lifts in steps of 0.1 from the lava level: -9.7 is three steps. Rounding to
            // the nearest whole step allows for float error.
            const float steps = (h - LavaLevel) / 0.1f;
            ASSERT_NEAR(steps, std::round(steps), 1e-3) << x << "," << y;
            ASSERT_GE(h, LavaLevel);
            ASSERT_LE(h, -9.6f + 1e-5f);
            lifted += IsLand(h);
        }
    // Makes sure the seed really lifted points, as the loop would also pass with none.
    EXPECT_GT(lifted, 10);

    // The mesh draws a cell of four lifted points as grass just above the lava, and the
    // physics lets a player stand there, at the shore height 0.
    const TerrainMesh mesh = BuildTerrainMesh(HeightField);
    int liftedCells = 0;
    // Stops one short of the square's edge so that x + 1 and y + 1 stay inside it.
    for (int x = 16; x < 47; ++x)
        for (int y = 16; y < 47; ++y) {
            const int corners[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            if (!std::all_of(std::begin(corners), std::end(corners), [](const int* c) {
                    return !InLandDisc(c[0], c[1]) && IsLand(H(c[0], c[1]));
                }))
                continue;
            ++liftedCells;
            // Neighbouring cells share this grid point but give it other texture coordinates; s =
            // 0 and t = 0 mark it as the first corner of this very cell.
            const bool drawn = std::any_of(mesh.top.begin(), mesh.top.end(), [&](const MeshVertex& v) {
                return v.x == x && v.y == y && v.z == H(x, y) && v.s == 0 && v.t == 0;
            });
            EXPECT_TRUE(drawn) << x << "," << y;
            ResetGameState();
            PlayerCount = 1;
            // The middle of the cell, so all four lifted corners surround the player. The reset
            // before it must leave HeightField alone, since later rounds still read it.
            Players[0].x = x + 0.5f;
            Players[0].y = y + 0.5f;
            Players[0].onGround = true;
            EXPECT_EQ(UpdateVertical(0), 0.0f);
            EXPECT_FALSE(Players[0].inLava);
            EXPECT_EQ(Players[0].z, 0.0f);
        }
    EXPECT_GT(liftedCells, 0);
    for (int x = 0; x < MapSize; ++x)
        for (int y = 0; y < MapSize; ++y) {
            // The square covers 16 to 47 on both axes; beyond it the hill must not have turned any
            // lava into land or land into lava.
            const bool inSquare = x >= 16 && x < 48 && y >= 16 && y < 48;
            if (!inSquare) {
                ASSERT_EQ(IsLand(H(x, y)), InLandDisc(x, y));
            }
        }
}
