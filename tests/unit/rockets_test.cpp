// Firing, rocket flight and its five tests, explosions with push and credit, blast ageing,
// removal and respawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

// Lava everywhere except one raised corner at (10, 10), so the terrain test has a
// single height to meet and everything else reads as the lava level.
class RocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        std::fill(std::begin(HeightField), std::end(HeightField), LavaLevel);
        HeightField[10 * MapSize + 10] = 5.0f;
        PlayerCount = 4;
        for (int p = 0; p < PlayerCount; ++p) {
            Players[p].lastAttacker = p;
            Place(p, 200.0f + 20 * p, 200.0f, 40.0f);  // far from everything below
        }
    }

    static void Place(int p, float x, float y, float z)
    {
        Players[p].x = x;
        Players[p].y = y;
        Players[p].z = z;
    }

    static int AddFlying(float x, float y, float z, float dirX, float dirY, float dirZ, int owner = 0)
    {
        Rocket& r = Rockets[RocketCount];
        r = Rocket{owner, dirX, dirY, dirZ, x, y, z, 0.0f};
        return RocketCount++;
    }
};

TEST_F(RocketTest, FireRocketAppendsAtTheLaunchPointAlongTheView)
{
    struct Case { float pitch, yaw, dirX, dirY, dirZ; };
    const Case cases[] = {
        {0, 0, 0, 1, 0}, {0, 90, 1, 0, 0}, {0, 180, 0, -1, 0}, {0, 270, -1, 0, 0},
        {90, 0, 0, 0, 1}, {-90, 45, 0, 0, -1}, {45, 90, std::sqrt(0.5f), 0, std::sqrt(0.5f)},
    };
    for (const Case& c : cases) {
        RocketCount = 0;
        FireRocket(1, 2, 3, c.pitch, c.yaw, 2);
        ASSERT_EQ(RocketCount, 1);
        const Rocket& r = Rockets[0];
        EXPECT_EQ(r.owner, 2);
        EXPECT_EQ(r.blastAge, 0.0f);
        EXPECT_EQ(r.x, 1.0f);
        EXPECT_EQ(r.y, 2.0f);
        EXPECT_EQ(r.z, 3.0f);
        EXPECT_NEAR(r.dirX, c.dirX, 1e-6) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(r.dirY, c.dirY, 1e-6) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(r.dirZ, c.dirZ, 1e-6) << c.pitch << " " << c.yaw;
    }
}

TEST_F(RocketTest, StraightUpExplodesAboveTheCeilingAndPushesOnlyPlayersNearThatPoint)
{
    Place(0, 64, 64, 0);   // the shooter, far below the blast
    Place(1, 67, 64, 49);  // level with the blast: pushed up, not along y
    Place(2, 69, 69, 46);  // squared distance 59
    Place(3, 64, 73, 44);  // squared distance 106: out of reach
    Players[0].pitch = 90;
    Players[0].attack = true;
    FireStep(0);
    ASSERT_EQ(RocketCount, 1);
    int frames = 0;
    while (Rockets[0].blastAge == 0 && frames < 100) {
        RocketPass();
        ++frames;
    }
    EXPECT_EQ(frames, 47);  // launched at 2, set off at 49
    EXPECT_FLOAT_EQ(Rockets[0].z, 49.0f);
    EXPECT_FLOAT_EQ(Rockets[0].blastAge, 0.2f);

    struct Expected { float velX, velY, velZ; int attacker; float timer; };
    const Expected expected[] = {{0, 0, 0, 0, 0}, {10, 0, 10, 0, 10}, {10, 10, -10, 0, 10}, {0, 0, 0, 3, 0}};
    for (int p = 0; p < PlayerCount; ++p) {
        EXPECT_EQ(Players[p].velX, expected[p].velX) << p;
        EXPECT_EQ(Players[p].velY, expected[p].velY) << p;
        EXPECT_EQ(Players[p].velZ, expected[p].velZ) << p;
        EXPECT_EQ(Players[p].lastAttacker, expected[p].attacker) << p;
        EXPECT_EQ(Players[p].hitTimer, expected[p].timer) << p;
    }
}

// A rocket fired at its shooter's feet passes the shooter, meets the ground and throws the
// shooter up; the credit is the shooter's own unless it already stands in the lava.
TEST_F(RocketTest, ShooterIsNeverHitButIsPushedAndCreditedByItsOwnBlast)
{
    struct Case { bool inLava; int attacker; float timer; };
    const Case cases[] = {{false, 1, 10.0f}, {true, 3, 2.0f}};
    for (const Case& c : cases) {
        SetUp();
        Place(1, 10.5f, 10.5f, 5.0f);
        Players[1].inLava = c.inLava;
        Players[1].lastAttacker = 3;
        Players[1].hitTimer = 2.0f;
        FireRocket(10.5f, 10.5f, 7.0f, -90, 0, 1);
        RocketPass();
        RocketPass();
        EXPECT_EQ(Rockets[0].blastAge, 0.0f) << "set off by its own shooter at z " << Rockets[0].z;
        RocketPass();  // z 4, below the corner height 5
        EXPECT_FLOAT_EQ(Rockets[0].blastAge, 0.2f);
        EXPECT_EQ(Players[1].velZ, 10.0f);
        EXPECT_EQ(Players[1].velX, 0.0f);
        EXPECT_EQ(Players[1].lastAttacker, c.attacker) << c.inLava;
        EXPECT_EQ(Players[1].hitTimer, c.timer) << c.inLava;
    }
}

TEST_F(RocketTest, TwoPlayersWithinReachInOneFrameGiveTwoBlastsAndADoublePush)
{
    AddFlying(20, 20, 10, 1, 0, 0);
    Place(1, 21, 21, 10);
    Place(2, 21, 19, 10);
    Place(3, 24, 20, 10);  // squared distance 9: pushed, but too far to set it off
    RocketPass();
    EXPECT_FLOAT_EQ(Rockets[0].blastAge, 0.2f);
    EXPECT_EQ(Players[1].velY, 20.0f);
    EXPECT_EQ(Players[1].velZ, 20.0f);
    EXPECT_EQ(Players[2].velY, -20.0f);
    EXPECT_EQ(Players[3].velX, 20.0f);
    EXPECT_EQ(Players[3].velY, 0.0f);
}

// Each test that holds sets the rocket off once more; a bystander 4 above the rocket's
// new position counts the pushes.
TEST_F(RocketTest, EveryFlightTestThatHoldsSetsTheRocketOffOnce)
{
    struct Case { float x, y, z; int blasts; const char* what; };
    const Case cases[] = {
        {9.5f, 10.5f, 3, 1, "below the raised corner"},
        {9.5f, 10.5f, 5, 0, "level with the raised corner"},
        {8.5f, 10.5f, 3, 0, "beside the corner: no interpolation"},
        {139.5f, 10.5f, -9.5f, 0, "outside the grid above the lava level"},
        {139.5f, 10.5f, -10.5f, 1, "outside the grid below the lava level"},
        {20.5f, 10.5f, 48.5f, 1, "above the ceiling"},
        {299.5f, 10.5f, 48.5f, 2, "above the ceiling and outside the box"},
        {299.5f, 10.5f, -12, 3, "below the floor, outside the box, under the lava level"},
        {255.5f, 10.5f, 0, 0, "truncated x 256 is inside the box"},
        {256.5f, 10.5f, 0, 1, "truncated x 257 is outside"},
        {-257.5f, 10.5f, 0, 0, "truncated x -256 is inside"},
        {-258.5f, 10.5f, 0, 1, "truncated x -257 is outside"},
    };
    for (const Case& c : cases) {
        SetUp();
        AddFlying(c.x, c.y, c.z, 1, 0, 0);
        Place(1, c.x + 1, c.y, c.z + 4);
        RocketPass();
        EXPECT_EQ(Players[1].velZ, 10.0f * c.blasts) << c.what;
        EXPECT_EQ(Rockets[0].blastAge, c.blasts ? 0.2f : 0.0f) << c.what;
    }
}

TEST_F(RocketTest, ARocketLostInNaNExplodesWithoutReadingOutsideTheField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AddFlying(nan, 10, 0, 1, 0, 0);
    AddFlying(10, nan, 0, 0, 1, 0);
    RocketPass();
    EXPECT_FLOAT_EQ(Rockets[0].blastAge, 0.2f);
    EXPECT_FLOAT_EQ(Rockets[1].blastAge, 0.2f);
    for (int p = 0; p < PlayerCount; ++p)
        EXPECT_EQ(Players[p].velZ, 0.0f);
}

TEST_F(RocketTest, BlastReachEndsBelowSquaredDistance100)
{
    struct Case { float dx, dy, dz; bool pushed; };
    const Case cases[] = {{6, 8, 0, false}, {0, 0, -10, false}, {6, 7.99f, 0, true}, {0, 0, 9.99f, true}};
    for (const Case& c : cases) {
        SetUp();
        AddFlying(30, 30, 20, 0, 0, 0, 0);
        Place(1, 30 + c.dx, 30 + c.dy, 20 + c.dz);
        ExplodeRocket(0);
        const bool pushed = Players[1].velX != 0 || Players[1].velY != 0 || Players[1].velZ != 0;
        EXPECT_EQ(pushed, c.pushed) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_EQ(Players[1].lastAttacker, c.pushed ? 0 : 1);
    }
}

TEST_F(RocketTest, HitDistanceIncludesSquaredDistance7)
{
    // 7 is no sum of three squares of exact binary fractions, and no float squares to it:
    // with 2 along y, find the x offsets whose squared distance rounds to exactly 7 and
    // the first one above it.
    float atSeven = std::sqrt(3.0f);
    const auto squared = [](float dx) { return dx * dx + 2.0f * 2.0f; };
    for (int step = 0; step < 16 && squared(atSeven) != 7.0f; ++step)
        atSeven = std::nextafter(atSeven, squared(atSeven) < 7.0f ? 10.0f : 0.0f);
    ASSERT_EQ(squared(atSeven), 7.0f);
    float beyond = atSeven;
    while (squared(beyond) <= 7.0f)
        beyond = std::nextafter(beyond, 10.0f);
    struct Case { float dx; bool hit; };
    const Case cases[] = {{atSeven, true}, {beyond, false}};
    for (const Case& c : cases) {
        SetUp();
        AddFlying(0, 20, 20, 0, 0, 1);
        Place(1, c.dx, 22, 21);
        RocketPass();
        EXPECT_EQ(Rockets[0].blastAge != 0, c.hit) << c.dx;
    }
}

TEST_F(RocketTest, DeadPlayersSetRocketsOffAndArePushed)
{
    AddFlying(30, 30, 20, 1, 0, 0);
    Place(1, 31, 30, 21);
    Players[1].dead = true;
    RocketPass();
    EXPECT_FLOAT_EQ(Rockets[0].blastAge, 0.2f);
    EXPECT_EQ(Players[1].velZ, 10.0f);
}

TEST_F(RocketTest, ABlastLastsTheFrameOfTheExplosionAnd15More)
{
    AddFlying(30, 30, 48.5f, 0, 0, 1);
    int framesShown = 0;
    for (int frame = 0; frame < 30; ++frame) {
        RocketPass();
        framesShown += RocketCount;
    }
    EXPECT_EQ(RocketCount, 0);
    EXPECT_EQ(framesShown, 16);
}

// Removed blasts next to each other: the rocket moved into a freed index is handled in
// the same pass, so every remaining rocket flies exactly once and keeps its place.
TEST_F(RocketTest, RemovalKeepsTheOrderAndSkipsNoRocketThatFrame)
{
    PlayerCount = 0;
    const float endingAge = 4.9f;
    AddFlying(30, 30, 20, 1, 0, 0, 1);
    AddFlying(30, 31, 20, 1, 0, 0, 2);
    Rockets[1].blastAge = endingAge;
    AddFlying(30, 32, 20, 1, 0, 0, 3);
    Rockets[2].blastAge = endingAge;
    AddFlying(30, 33, 20, 1, 0, 0, 4);
    AddFlying(30, 34, 20, 1, 0, 0, 5);
    Rockets[4].blastAge = 1.0f;
    AddFlying(30, 35, 20, 1, 0, 0, 6);
    RocketPass();
    ASSERT_EQ(RocketCount, 4);
    const int owners[] = {1, 4, 5, 6};
    const float xs[] = {31, 31, 30, 31};
    for (int r = 0; r < RocketCount; ++r) {
        EXPECT_EQ(Rockets[r].owner, owners[r]) << r;
        EXPECT_EQ(Rockets[r].x, xs[r]) << r;
    }
    EXPECT_FLOAT_EQ(Rockets[2].blastAge, 1.3f);

    RemoveRocket(1);
    ASSERT_EQ(RocketCount, 3);
    EXPECT_EQ(Rockets[0].owner, 1);
    EXPECT_EQ(Rockets[1].owner, 5);
    EXPECT_EQ(Rockets[2].owner, 6);
}

// Whatever is removed before it, a rocket keeps the serial it was fired with, and no two
// rockets fired in a run share one.
TEST_F(RocketTest, ARocketKeepsItsSerialUntilItIsRemoved)
{
    PlayerCount = 0;
    for (int r = 0; r < 4; ++r)
        FireRocket(30, 30.0f + r, 20, 0, 90, 0);
    ASSERT_EQ(RocketCount, 4);
    for (int r = 0; r < RocketCount; ++r)
        EXPECT_EQ(Rockets[r].serial, static_cast<uint32_t>(r));
    RemoveRocket(0);
    RemoveRocket(1);
    ASSERT_EQ(RocketCount, 2);
    EXPECT_EQ(Rockets[0].serial, 1u);
    EXPECT_EQ(Rockets[1].serial, 3u);
    EXPECT_EQ(Rockets[1].y, 33) << "the serial moved with its rocket";
    FireRocket(30, 40, 20, 0, 90, 0);
    EXPECT_EQ(Rockets[2].serial, 4u) << "a removed rocket's serial is not given again";
    RocketPass();
    EXPECT_EQ(Rockets[0].serial, 1u) << "flight keeps it";
}

// The frame of a shot does not count towards the next one: the cooldown runs down in
// the frames after it, and the shot comes in the first frame that finds it at or below 0.
TEST_F(RocketTest, HeldFireShootsAtOnceThenOncePerFourTenthsOfSummedFrameTime)
{
    struct Case { float frameTime; std::vector<int> shotFrames; };
    const Case cases[] = {{0.2f, {0, 3, 6}}, {0.15f, {0, 4, 8}}, {0.5f, {0, 2, 4, 6, 8}},
                          {0.25f, {0, 3, 6}}, {0.0f, {0}}};
    for (const Case& c : cases) {
        SetUp();
        FrameTime = c.frameTime;
        Players[0].attack = true;
        std::vector<int> shotFrames;
        for (int frame = 0; frame < 9; ++frame) {
            const int before = RocketCount;
            FireStep(0);
            if (RocketCount != before)
                shotFrames.push_back(frame);
        }
        EXPECT_EQ(shotFrames, c.shotFrames) << c.frameTime;
        EXPECT_TRUE(Players[0].attack) << "the held key stays held";
    }
}

TEST_F(RocketTest, ABotShotUsesUpItsRequest)
{
    Players[1].isBot = true;
    Players[1].attack = true;
    Players[1].z = 3;
    FireStep(1);
    ASSERT_EQ(RocketCount, 1);
    EXPECT_EQ(Rockets[0].z, 5.0f);
    EXPECT_EQ(Rockets[0].owner, 1);
    EXPECT_FALSE(Players[1].attack);
    EXPECT_FLOAT_EQ(Players[1].fireCooldown, 0.4f);
}

TEST_F(RocketTest, AShotIntoAFullTableWritesNothingButStillCoolsDown)
{
    for (int r = 0; r < MaxRockets; ++r)
        AddFlying(static_cast<float>(r), 30, 20, 1, 0, 0, r % 4);
    Rocket before[MaxRockets];
    std::copy(std::begin(Rockets), std::end(Rockets), before);
    Players[0].attack = true;
    FireStep(0);
    EXPECT_EQ(RocketCount, MaxRockets);
    for (int r = 0; r < MaxRockets; ++r)
        EXPECT_EQ(Rockets[r].x, before[r].x) << r;
    EXPECT_FLOAT_EQ(Players[0].fireCooldown, 0.4f);
}

TEST_F(RocketTest, RespawnWritesExactlyTheMovementStateAndKeepsTheRest)
{
    for (int k = 0; k < SpawnPointCount; ++k)
        SpawnPoints[k] = SpawnPoint{static_cast<int8_t>(40 + k), static_cast<int8_t>(-k)};
    PlayerSlot& p = Players[2];
    p = PlayerSlot{9.0f, -3, 1, true, true, true, true, true, false, true,
                   1, 2, -11, 30, 200, 4, 5, 6, 7, 8, true, true, 0.3f};
    SeedRandom(77);
    const int k = RandomBelow(SpawnPointCount);
    SeedRandom(77);
    Respawn(2);
    EXPECT_EQ(p.lastAttacker, 2);
    EXPECT_EQ(p.x, static_cast<float>(40 + k));
    EXPECT_EQ(p.y, static_cast<float>(-k));
    for (float v : {p.z, p.pitch, p.yaw, p.velX, p.velY, p.velZ})
        EXPECT_EQ(v, 0.0f);
    for (bool b : {p.moveLeft, p.moveRight, p.moveForward, p.moveBack, p.inLava, p.dead, p.attack})
        EXPECT_FALSE(b);
    EXPECT_TRUE(p.onGround);
    EXPECT_EQ(p.hitTimer, 9.0f);
    EXPECT_EQ(p.frags, -3);
    EXPECT_EQ(p.pitchRate, 7.0f);
    EXPECT_EQ(p.yawRate, 8.0f);
    EXPECT_TRUE(p.isBot);
    EXPECT_EQ(p.fireCooldown, 0.3f);
}

}  // namespace
