// Bot decisions: respawn, the push-back towards the middle, aiming and the hop. The
// decisions are random, so each test picks a seed whose first draws make the decision
// it needs; the draws then also prove the order in which the bot takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

constexpr int RawDraws = 8;
constexpr int32_t RawRange = 2147483647;  // RandomBelow of this gives the raw number

// The first seed whose first raw numbers fit.
uint32_t FindSeed(const std::function<bool(const int32_t* raw)>& fits)
{
    for (uint32_t seed = 1; seed < 50'000'000; ++seed) {
        SeedRandom(seed);
        int32_t raw[RawDraws];
        for (int32_t& r : raw)
            r = RandomBelow(RawRange);
        if (fits(raw))
            return seed;
    }
    ADD_FAILURE() << "no seed fits";
    return 1;
}

// How many numbers the action drew after seeding.
int DrawsTaken(uint32_t seed, const std::function<void()>& action)
{
    SeedRandom(seed);
    int32_t raw[RawDraws * 4];
    for (int32_t& r : raw)
        r = RandomBelow(RawRange);
    SeedRandom(seed);
    action();
    const int32_t next = RandomBelow(RawRange);
    const auto at = std::find(std::begin(raw), std::end(raw), next);
    return at == std::end(raw) ? -1 : static_cast<int>(at - std::begin(raw));
}

constexpr int Bot = 1;

class BotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        std::fill(std::begin(HeightField), std::end(HeightField), 1.0f);
        for (SpawnPoint& s : SpawnPoints)
            s = SpawnPoint{30, 40};
        PlayerCount = 3;
        for (int p = 0; p < PlayerCount; ++p) {
            Players[p].lastAttacker = p;
            Players[p].isBot = p != 0;
            Players[p].onGround = true;
            Players[p].x = 20.0f + 10 * p;
            Players[p].y = 50;
            Players[p].z = 1;
        }
    }
};

TEST_F(BotTest, NothingOfTheBehaviourRunsWithoutBots)
{
    struct Case { bool isBot; bool drawsAndHops; };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SetUp();
        PlayerCount = 1;
        Players[0].isBot = c.isBot;
        const int draws = DrawsTaken(7, [] {
            FrameTime = 0.01f;
            for (int frame = 0; frame < 20; ++frame)
                SimulateFrame();
        });
        EXPECT_EQ(draws != 0, c.drawsAndHops) << c.isBot;
        EXPECT_EQ(Players[0].velZ != 0 || !Players[0].onGround, c.drawsAndHops) << c.isBot;
        EXPECT_EQ(RocketCount, 0);
    }
}

// On the ground a bot draws the target and the 1-in-50 aim chance, aims only at another
// player on a 2, and then hops.
TEST_F(BotTest, AimsOnlyAtAnotherPlayerOnTheChanceOfTwo)
{
    struct Case { int target, chance; bool aims; };
    const Case cases[] = {{2, 2, true}, {0, 2, true}, {Bot, 2, false}, {2, 1, false}, {2, 3, false}};
    for (const Case& c : cases) {
        SetUp();
        const uint32_t seed = FindSeed([&](const int32_t* raw) {
            return raw[0] % PlayerCount == c.target && raw[1] % 50 == c.chance;
        });
        Players[Bot].yaw = 33;
        Players[Bot].pitch = 11;
        EXPECT_EQ(DrawsTaken(seed, [] { UpdateBot(Bot, 1.0f); }), 2);
        EXPECT_EQ(Players[Bot].attack, c.aims) << c.target << " " << c.chance;
        EXPECT_EQ(Players[Bot].yaw != 33, c.aims) << c.target << " " << c.chance;
        EXPECT_EQ(Players[Bot].pitch != 11, c.aims) << c.target << " " << c.chance;
        EXPECT_EQ(Players[Bot].velZ, 10.0f) << "hops";
        EXPECT_FALSE(Players[Bot].onGround);
    }
}

// The heading comes from atan(dx / dy) with the quadrant fixed by dy; the elevation
// divides dz by the squared horizontal distance and is lowered by 5 degrees.
TEST_F(BotTest, AimTurnsTowardsTheTargetByTheAtanRules)
{
    struct Case { float dx, dy, dz, yaw, pitch; };
    const Case cases[] = {
        {0, 0, 5, 270, 85},     // straight above
        {0, 0, -5, 270, -95},   // straight below: left for the next update to clamp
        {10, 0, 0, 90, -5},
        {-10, 0, 0, 270, -5},
        {0, 10, 0, 0, -5},
        {0, -10, 0, 180, -5},
        {10, -10, 0, 135, -5},
        {-10, -10, 0, 225, -5},
        {-10, 10, 0, -45, -5},  // left outside 0 .. 360
        {3, 4, 25, 36.8699f, 40},
        {30, 40, 0, 36.8699f, -5},
    };
    const uint32_t seed = FindSeed([](const int32_t* raw) { return raw[0] % 3 == 2 && raw[1] % 50 == 2; });
    for (const Case& c : cases) {
        SetUp();
        Players[2].x = Players[Bot].x + c.dx;
        Players[2].y = Players[Bot].y + c.dy;
        Players[2].z = Players[Bot].z + c.dz;
        SeedRandom(seed);
        UpdateBot(Bot, 1.0f);
        EXPECT_NEAR(Players[Bot].yaw, c.yaw, 1e-3) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_NEAR(Players[Bot].pitch, c.pitch, 1e-3) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_TRUE(Players[Bot].attack);
    }
}

TEST_F(BotTest, AnAimStraightDownIsClampedByTheNextUpdate)
{
    Players[2].x = Players[Bot].x;
    Players[2].y = Players[Bot].y;
    Players[2].z = Players[Bot].z - 3;
    SeedRandom(FindSeed([](const int32_t* raw) { return raw[0] % 3 == 2 && raw[1] % 50 == 2; }));
    UpdateBot(Bot, 1.0f);
    EXPECT_EQ(Players[Bot].pitch, -95.0f);
    UpdateVertical(Bot);
    UpdateHorizontal(Bot);
    EXPECT_EQ(Players[Bot].pitch, -90.0f);
}

// Seeds for the push-back: the first number is a 1, the second gives heading offset 5,
// and whichever number falls on the aim chance is no 2.
bool PushBackDraws(const int32_t* raw)
{
    return raw[0] % 50 == 1 && raw[1] % 20 == 5 && raw[1] % 50 != 2 && raw[2] % 50 != 2 && raw[3] % 50 != 2;
}

TEST_F(BotTest, RisingLowOverTheLandTurnsOutwardsAndFiresAtTheGround)
{
    struct Case { float x, y, yaw; int draws; };
    const Case cases[] = {
        {30, 30, 220, 4}, {100, 100, 40, 4}, {100, 30, 130, 4}, {30, 100, -40, 4},
        {64, 30, 7, 3},  // on a middle line: no heading is drawn
        {30, 64, 7, 3},
    };
    const uint32_t seed = FindSeed(PushBackDraws);
    for (const Case& c : cases) {
        SetUp();
        PlayerSlot& bot = Players[Bot];
        bot = PlayerSlot{0, 0, Bot, false, false, false, false, false, false, false,
                         c.x, c.y, 3.9f, 7, 7, 0, 0, 0.5f, 0, 0, true, false, 0};
        EXPECT_EQ(DrawsTaken(seed, [] { UpdateBot(Bot, 1.0f); }), c.draws) << c.x << " " << c.y;
        EXPECT_FLOAT_EQ(bot.yaw, c.yaw) << c.x << " " << c.y;
        EXPECT_EQ(bot.pitch, -80.0f);
        EXPECT_TRUE(bot.attack);
    }
}

TEST_F(BotTest, PushBackIsDrawnOnlyInTheAirBelow3AndTakenOnlyWhileRising)
{
    struct Case { bool onGround; float aboveGround, velZ; int draws; bool turns; };
    const Case cases[] = {
        {false, 2.9f, 0.5f, 4, true},
        {false, 2.9f, 0.0f, 3, false},   // falling: the chance is drawn, nothing else
        {false, 2.9f, -3.0f, 3, false},
        {false, 3.0f, 0.5f, 2, false},   // too high for the draw
        {true, 0.0f, 0.0f, 2, false},    // on the ground: it hops instead
    };
    const uint32_t seed = FindSeed(PushBackDraws);
    for (const Case& c : cases) {
        SetUp();
        PlayerSlot& bot = Players[Bot];
        bot.x = bot.y = 30;
        bot.z = 1.0f + c.aboveGround;
        bot.velZ = c.velZ;
        bot.onGround = c.onGround;
        EXPECT_EQ(DrawsTaken(seed, [] { UpdateBot(Bot, 1.0f); }), c.draws) << c.aboveGround << " " << c.velZ;
        EXPECT_EQ(bot.attack, c.turns) << c.aboveGround << " " << c.velZ;
        EXPECT_EQ(bot.pitch == -80.0f, c.turns) << c.aboveGround << " " << c.velZ;
        EXPECT_EQ(bot.onGround, false);
        EXPECT_EQ(bot.velZ, c.onGround ? 10.0f : c.velZ);
    }
}

// Firing comes before the bot's decisions in its update, so an aim taken in one frame is
// fired by the firing step of a later frame, once the cooldown has run out.
TEST_F(BotTest, AnAimIsFiredInALaterFrameWhenTheCooldownAllows)
{
    struct Case { float cooldown; int shotFrame; };
    const Case cases[] = {{0.0f, 1}, {0.1f, 1}, {0.15f, 2}, {0.25f, 3}};
    const uint32_t seed = FindSeed([](const int32_t* raw) { return raw[0] % 3 == 0 && raw[1] % 50 == 2; });
    FrameTime = 0.1f;
    for (const Case& c : cases) {
        SetUp();
        FrameTime = 0.1f;
        Players[Bot].fireCooldown = c.cooldown;
        SeedRandom(seed);
        FireStep(Bot);
        UpdateBot(Bot, 1.0f);
        ASSERT_TRUE(Players[Bot].attack);
        EXPECT_EQ(RocketCount, 0);
        int frame = 1;
        for (; frame < 10 && RocketCount == 0; ++frame)
            FireStep(Bot);
        EXPECT_EQ(frame - 1, c.shotFrame) << c.cooldown;
        ASSERT_EQ(RocketCount, 1);
        const float yaw = Players[Bot].yaw * 3.14159265f / 180, pitch = Players[Bot].pitch * 3.14159265f / 180;
        EXPECT_NEAR(Rockets[0].dirX, std::sin(yaw) * std::cos(pitch), 1e-5);
        EXPECT_NEAR(Rockets[0].dirZ, std::sin(pitch), 1e-5);
        EXPECT_EQ(Rockets[0].z, Players[Bot].z + 2);
        EXPECT_FALSE(Players[Bot].attack);
    }
}

TEST_F(BotTest, ADeadBotRespawnsAndDoesNothingElseThatFrame)
{
    PlayerSlot& bot = Players[Bot];
    bot.dead = true;
    bot.inLava = true;
    bot.onGround = false;
    bot.z = -11;
    const uint32_t seed = FindSeed([](const int32_t* raw) { return raw[1] % 50 == 1 && raw[2] % 50 == 2; });
    EXPECT_EQ(DrawsTaken(seed, [] { UpdateBot(Bot, -11.0f); }), 1) << "only the spawn point";
    EXPECT_FALSE(bot.dead);
    EXPECT_TRUE(bot.onGround) << "no hop in the frame of the respawn";
    EXPECT_EQ(bot.velZ, 0.0f);
    EXPECT_EQ(bot.x, 30.0f);
    EXPECT_EQ(bot.y, 40.0f);
    EXPECT_FALSE(bot.attack);
}

}  // namespace
