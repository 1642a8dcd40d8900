/*
 * Runs the two per-frame movement updates directly and checks height, lava, turning and horizontal
 * velocity. A test starts from a field that is lava throughout, raises the land it needs, puts
 * player 0 somewhere and calls either a whole frame or just one of the updates. In a whole frame
 * the vertical update comes first, so the height it sets belongs to the position before that
 * frame's walk. Field, players and frame time are globals, which the fixture sets again before
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A plane is reproduced exactly by the bilinear ground, so it tells where a player must stand.
float Slope(float x, float y)
{
    // At (30.3, 30.6) this is 3 + 3.03 + 1.53 = 7.56. It falls towards lower x and y.
    return 3 + 0.1f * x + 0.05f * y;
}

// What a death changes besides the player's own fields.
struct FeedAndScore {
    int32_t count, frags;
    std::string lines[4];
    static FeedAndScore Now()
    {
        // An array member cannot be initialised from another array, so the lines start empty and
        // are copied in the next step.
        FeedAndScore f{KillFeed.count, Players[0].frags, {}};
        std::copy(std::begin(KillFeed.lines), std::end(KillFeed.lines), f.lines);
        return f;
    }
    // The defaulted comparison also goes through the array element by element, so a new count, a
    // changed line or a changed frag count makes two snapshots differ.
    bool operator==(const FeedAndScore&) const = default;
};

class Movement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        std::fill(std::begin(HeightField), std::end(HeightField), LavaLevel);
        PlayerCount = 1;
        FrameTime = 0.01f;
    }
    // Raises the corners x0..x1 by y0..y1, both ends included. The bounds are not checked, so
    // callers must stay inside the field.
    static void SetLand(int x0, int y0, int x1, int y1)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                HeightField[x * MapSize + y] = Slope(x, y);
    }
    // A freshly respawned player.
    static PlayerSlot& Put(float x, float y, float z = 0)
    {
        // Assigning a fresh slot clears the velocity, keys, timers and death left by the previous
        // case. The reference stays bound to slot 0, so it shows what later updates do, and
        // another Put resets the same player.
        PlayerSlot& p = Players[0];
        p = PlayerSlot{};
        p.x = x;
        p.y = y;
        p.z = z;
        p.onGround = true;
        return p;
    }
    static float Frame()
    {
        // The returned ground is the one under the position before UpdateHorizontal moves the
        // player.
        const float ground = UpdateVertical(0);
        UpdateHorizontal(0);
        return ground;
    }
};

}  // namespace

TEST_F(Movement, StandingAndWalkingDownhillStayOnTheGround)
{
    SetLand(10, 10, 40, 40);
    PlayerSlot& p = Put(30.3f, 30.6f);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(Frame(), Slope(30.3f, 30.6f), 1e-4);
        EXPECT_NEAR(p.z, Slope(30.3f, 30.6f), 1e-4);
        EXPECT_TRUE(p.onGround);
    }
    // Yaw 0 faces +y and 90 faces +x, so the direction is (sin, cos) of the yaw: about (-0.71,
    // -0.71) here.
    p.yaw = 225;  // facing -x, -y: downhill
    p.moveForward = true;
    FrameTime = 0.05f;
    for (int i = 0; p.x > 15; ++i) {
        // The frame sets the height before it walks, so z has to be compared with the slope at the
        // old position.
        const float x = p.x, y = p.y;
        Frame();
        ASSERT_NEAR(p.z, Slope(x, y), 1e-4) << "frame " << i;
        ASSERT_TRUE(p.onGround);
        ASSERT_LT(i, 10000);
    }
}

// Lava corners pull the ground of a shore cell down towards -10, but never below 0.
TEST_F(Movement, ShoreGroundNeverBelowZero)
{
    // One corner at height 1 amid lava. The samples cover the four cells around it in steps of
    // 1/8. Even the nearest, with weight 7/8, interpolates to 0.875 - 1.25 = -0.375 and is clamped
    // to 0, so nearly all of the 256 samples count.
    HeightField[10 * MapSize + 10] = 1;
    int clamped = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const float x = 9 + i / 8.0f, y = 9 + j / 8.0f;
            Put(x, y);
            const float ground = UpdateVertical(0);
            ASSERT_GE(ground, 0.0f) << x << "," << y;
            ASSERT_FALSE(Players[0].inLava);
            clamped += ground == 0;
        }
    EXPECT_GT(clamped, 200);
    Put(10, 10);
    EXPECT_EQ(UpdateVertical(0), 1.0f);
}

// Follows one player through three stages: a steady sink at speed 1, a fall that speeds up below
// -1, and rest on the floor after death.
TEST_F(Movement, SinkingInLavaEndsOnceAtTheFloor)
{
    PlayerSlot& p = Put(64.5f, 64.5f);
    p.moveForward = p.moveLeft = true;
    FrameTime = 0.05f;
    EXPECT_EQ(Frame(), LavaFloor);
    EXPECT_TRUE(p.inLava);
    EXPECT_FALSE(p.onGround);
    EXPECT_EQ(p.velZ, -1.0f);
    int frames = 1;
    // At speed 1 and 0.05 s a frame the player sinks 0.05 a frame, so about 20 frames lead to -1.
    // The limit of 100 only stops a run that never gets there.
    while (p.z > -1) {  // no gravity within -1 .. 1
        ASSERT_EQ(p.velZ, -1.0f) << "z " << p.z;
        Frame();
        ASSERT_LT(++frames, 100);
    }
    while (!p.dead) {
        ASSERT_LE(p.velZ, -1.0f);
        ASSERT_GT(p.z, LavaFloor);
        const float velZ = p.velZ;
        Frame();
        // The frame that reaches the floor also zeroes velZ, so the speed has to grow only in
        // frames the player survives.
        if (!p.dead) {
            ASSERT_LT(p.velZ, velZ);
        }
        ASSERT_LT(++frames, 1000);
    }
    EXPECT_EQ(p.z, LavaFloor);
    EXPECT_EQ(p.velZ, 0.0f);
    EXPECT_FALSE(p.moveForward || p.moveLeft || p.moveRight || p.moveBack);
    const float x = p.x, y = p.y;
    // Taken after the death, so that the ten frames that follow must add neither a feed line nor a
    // frag change.
    const FeedAndScore atDeath = FeedAndScore::Now();
    for (int i = 0; i < 10; ++i) {
        Frame();
        EXPECT_EQ(p.z, LavaFloor);
        EXPECT_EQ(p.velX, 0.0f);
    }
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(FeedAndScore::Now(), atDeath) << "the death is announced once";
}

// A player already dead (the kill command) sinks to the floor without a second death.
TEST_F(Movement, AlreadyDeadReachesTheFloorSilently)
{
    PlayerSlot& p = Put(64.5f, 64.5f);
    p.dead = true;
    const FeedAndScore before = FeedAndScore::Now();
    FrameTime = 0.05f;
    // The player is dead from the start, so the loop has to watch the height instead of the death
    // flag.
    for (int i = 0; i < 1000 && p.z > LavaFloor; ++i)
        Frame();
    EXPECT_EQ(p.z, LavaFloor);
    EXPECT_TRUE(p.dead);
    EXPECT_EQ(FeedAndScore::Now(), before);
}

TEST_F(Movement, InLavaFallsThroughLand)
{
    SetLand(10, 10, 40, 40);
    // The land here is at 3 + 2.05 + 1.025 = 6.075, so the player starts above it and has to pass
    // through it. Only the inLava flag keeps it from landing.
    PlayerSlot& p = Put(20.5f, 20.5f, 8);
    p.onGround = false;
    p.inLava = true;
    FrameTime = 0.05f;
    for (int i = 0; i < 200 && !p.dead; ++i) {
        Frame();
        ASSERT_FALSE(p.onGround);
    }
    EXPECT_TRUE(p.dead);
    EXPECT_EQ(p.z, LavaFloor);
}

TEST_F(Movement, JumpLandsAndHalvesTheHitTimerOnce)
{
    SetLand(10, 10, 40, 40);
    PlayerSlot& p = Put(20.5f, 20.5f);
    // Settles the player from height 0 onto the land, so that the jump starts at the ground
    // height.
    Frame();
    p.hitTimer = 8;
    p.onGround = false;
    p.velZ = JumpSpeed;
    FrameTime = 0.02f;
    float top = p.z;
    int frames = 0;
    while (!p.onGround) {
        Frame();
        top = std::max(top, p.z);
        ASSERT_LT(++frames, 500);
    }
    EXPECT_GT(top, Slope(20.5f, 20.5f) + 3);
    EXPECT_FLOAT_EQ(p.z, Slope(20.5f, 20.5f));
    EXPECT_EQ(p.hitTimer, 4.0f);
    // A further frame spent standing must leave the timer at 4: the halving belongs to the
    // landing, not to being on the ground.
    Frame();
    EXPECT_EQ(p.hitTimer, 4.0f);
}

// The lava holds a low player still near land or the grid line 0, unless its own cell's
// first corner is land or it is above height 2.
TEST_F(Movement, LavaEscapeRule)
{
    // Land starts at corner 30. At x 29.5 the cell's first corner, 29, is lava and its neighbour
    // is land, so the player is held. At x 30.5 the first corner is itself land and the player
    // moves.
    SetLand(30, 30, 40, 40);
    struct Case {
        const char* name;
        float x, y, z;
        bool inLava, moves;
    };
    const Case cases[] = {
        {"next to land", 29.5f, 35.5f, 0, true, false},
        {"diagonal to land", 29.5f, 29.5f, 0, true, false},
        {"own corner land", 30.5f, 35.5f, 0, true, true},
        {"above the escape height", 29.5f, 35.5f, 2.5f, true, true},
        {"at the escape height", 29.5f, 35.5f, 2, true, false},
        {"away from land", 20.5f, 20.5f, 0, true, true},
        {"beside grid line 0", 1.5f, 60.5f, 0, true, false},
        {"on grid line 0", 0.5f, 60.5f, 0, true, false},
        {"past grid line 0", -5.5f, 60.5f, 0, true, true},
        {"not in lava", 29.5f, 35.5f, 0, false, true},
    };
    for (const Case& c : cases) {
        PlayerSlot& p = Put(c.x, c.y, c.z);
        p.inLava = c.inLava;
        p.velX = 5;
        p.velY = 5;
        UpdateHorizontal(0);
        // A held player keeps its position exactly, so any difference at all counts as a move.
        EXPECT_EQ(p.x != c.x || p.y != c.y, c.moves) << c.name;
        EXPECT_NE(p.velX, 5.0f) << c.name;  // the velocity is smoothed in any case
    }
}

// Both ends of 0 to 360 are kept as they are, and whole turns are taken off only outside them: 720
// ends at 360, but -360 ends at 0. The large yaws in the table are exact as floats, so the results
// can be compared exactly.
TEST_F(Movement, AngleLimits)
{
    struct Case {
        float yaw, pitch, wantYaw, wantPitch;
    };
    const Case cases[] = {
        {370, 95, 10, 90},       {-10, -95, 350, -90},      {360, 90, 360, 90},
        {0, 0, 0, 0},            {720, 0, 360, 0},          {-360, 0, 0, 0},
        {3600010, 0, 10, 0},     {36000000, 0, 360, 0},     {-3599990, 0, 10, 0},
    };
    for (const Case& c : cases) {
        PlayerSlot& p = Put(64, 64);
        p.yaw = c.yaw;
        p.pitch = c.pitch;
        UpdateHorizontal(0);
        EXPECT_EQ(p.yaw, c.wantYaw) << c.yaw;
        EXPECT_EQ(p.pitch, c.wantPitch) << c.pitch;
    }
    // Magnitudes where yaw - 360 == yaw still end, inside the range.
    for (float yaw : {1e30f, -1e30f, 3e38f}) {
        PlayerSlot& p = Put(64, 64);
        p.yaw = yaw;
        UpdateHorizontal(0);
        EXPECT_GE(p.yaw, 0.0f) << yaw;
        EXPECT_LE(p.yaw, 360.0f) << yaw;
    }
    PlayerSlot& p = Put(64, 64);
    p.yaw = Inf;
    UpdateHorizontal(0);  // ends
}

// Below height 0 the velocity takes the wish at once, so one frame shows the walking speed.
TEST_F(Movement, WalkingDirectionsAndSpeeds)
{
    struct Case {
        float yaw;
        bool left, right, forward, back;
        float velX, velY;
    };
    // Forward and sideways speeds add up without being scaled back: sqrt(36 + 92.16) is about
    // 11.32, more than either alone.
    const float both = std::sqrt(6.0f * 6.0f + 9.6f * 9.6f);
    const Case cases[] = {
        {0, false, false, true, false, 0, 6},
        {90, false, false, true, false, 6, 0},
        {0, false, false, false, true, 0, -6},
        {0, false, true, false, false, 9.6f, 0},
        {0, true, false, false, false, -9.6f, 0},
        {90, false, true, false, false, 0, -9.6f},
        {0, true, true, true, true, 0, 0},
        {0, false, true, true, false, 9.6f, 6},
    };
    for (const Case& c : cases) {
        PlayerSlot& p = Put(64, 64, -0.5f);
        p.yaw = c.yaw;
        p.moveLeft = c.left;
        p.moveRight = c.right;
        p.moveForward = c.forward;
        p.moveBack = c.back;
        UpdateHorizontal(0);
        EXPECT_NEAR(p.velX, c.velX, 1e-4) << c.yaw << c.left << c.right << c.forward << c.back;
        EXPECT_NEAR(p.velY, c.velY, 1e-4) << c.yaw << c.left << c.right << c.forward << c.back;
    }
    // Reads the player as the last case left it, so the diagonal case must stay last in the table.
    EXPECT_NEAR(std::hypot(Players[0].velX, Players[0].velY), both, 1e-4);
    EXPECT_GT(both, 9.6f);
}

// On the ground the velocity follows the wish once a frame, whatever the frame time,
// and the more slowly the higher the player stands.
TEST_F(Movement, SmoothingIsCountedInFrames)
{
    SetLand(10, 10, 40, 40);
    struct Case {
        float z, keep;
    };
    // One frame takes 1/18 off the velocity at height 0 and 1/78 at height 3. With a frame time of
    // 0 the smoothing still happens, while the position, which is scaled by time, stays.
    for (const Case c : {Case{0, 17.0f / 18}, Case{3, 77.0f / 78}}) {
        PlayerSlot& p = Put(20.5f, 20.5f, c.z);
        p.velX = 1;
        p.velY = -2;
        FrameTime = 0;
        UpdateHorizontal(0);
        EXPECT_FLOAT_EQ(p.velX, c.keep);
        EXPECT_FLOAT_EQ(p.velY, -2 * c.keep);
        EXPECT_EQ(p.x, 20.5f);
        EXPECT_EQ(p.y, 20.5f);
    }
    PlayerSlot& p = Put(20.5f, 20.5f);
    p.moveForward = true;
    // The turn is scaled by the frame time too, so the yaw stays 0 while velY already grows.
    p.yawRate = 50;
    FrameTime = 0;
    Frame();
    EXPECT_EQ(p.x, 20.5f);
    EXPECT_EQ(p.y, 20.5f);
    EXPECT_EQ(p.yaw, 0.0f);
    EXPECT_GT(p.velY, 0.0f);
}

// No position, however wild, makes the update read outside the height field (the
// sanitizer build checks the reads); such a player is over lava.
TEST_F(Movement, WildPositionsReadNothingOutsideTheField)
{
    SetLand(1, 1, 127, 127);
    HeightField[128 * MapSize + 128] = 5;
    // With land at corner (0, 0), a position of -1e9 on both axes that was merely clamped to the
    // grid would find ground there and fail the lava check below.
    HeightField[0] = 5;
    const float values[] = {NaN, Inf, -Inf, 1e30f, -1e30f, -1e9f, -1.5f, -0.5f, 128.5f, 129.5f, 130.5f, 3e9f};
    for (float a : values)
        for (float b : {a, 64.5f}) {
            for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
                PlayerSlot& p = Put(x, y);
                p.moveForward = true;
                p.yaw = a;
                p.yawRate = a;
                for (int i = 0; i < 3; ++i)
                    Frame();
            }
        }
    for (auto [x, y] : {std::pair{NaN, 64.5f}, std::pair{64.5f, Inf}, std::pair{-1e9f, -1e9f}}) {
        PlayerSlot& p = Put(x, y);
        Frame();
        EXPECT_TRUE(p.inLava) << x << "," << y;
    }
}

// From a spawn point of a generated map, a player walks straight on: it follows the land,
// sinks into the lava past the rim and stops at the floor.
TEST_F(Movement, WalkFromASpawnPointIntoTheLava)
{
    // A fixed seed gives the same map and spawn points on each run.
    SeedRandom(31);
    GenerateHeightsAndSpawns();
    PlayerSlot& p = Put(SpawnPoints[0].x, SpawnPoints[0].y);
    p.yaw = 45;
    p.moveForward = true;
    FrameTime = 0.02f;
    int frames = 0;
    bool sank = false;
    while (!p.dead && ++frames < 10000) {
        const float ground = Frame();
        if (p.onGround) {
            // Exact equality holds because a standing player takes over the very ground height the
            // frame returns.
            ASSERT_EQ(p.z, ground);
        }
        sank = sank || p.inLava;
    }
    EXPECT_TRUE(sank);
    EXPECT_TRUE(p.dead);
    EXPECT_EQ(p.z, LavaFloor);
    // Measured from (64, 64), the middle of the land.
    const float distance = std::hypot(p.x - 64, p.y - 64);
    EXPECT_GT(distance, 63.0f);
    EXPECT_LT(distance, 70.0f);
}
