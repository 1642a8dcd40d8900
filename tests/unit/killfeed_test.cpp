// Deaths, kill credit and the kill feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

// Copies the count lines in use, oldest first, so a comparison checks number, order and text.
std::vector<std::string> FeedLines()
{
    return {KillFeed.lines, KillFeed.lines + KillFeed.count};
}

// Three living, named players and an empty feed. A player whose lastAttacker is its own index has
// nobody to credit, so its death counts as a suicide until a test sets another attacker.
class KillFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        // Cleared directly, because ResetKillFeed would put the opening lines in front of the
        // messages the tests compare.
        KillFeed = KillFeed_t{};
        PlayerCount = 3;
        PlayerNames[0] = "Player 1";
        PlayerNames[1] = "Zed";
        PlayerNames[2] = "Mox";
        for (int p = 0; p < PlayerCount; ++p)
            Players[p].lastAttacker = p;
    }
};

TEST_F(KillFeedTest, OpeningLinesLeaveOneAfterAnotherAfter5To8Seconds)
{
    ResetKillFeed();
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Quorvel 3D", "by the Quorvel 3D project",
                                                     "quorvel@example.org", "https://quorvel.example.org/"}));
    FrameTime = 0.5f;
    std::vector<int> counts;
    // Samples after each even frame, once a second. The first line has 5 s, so it is still there
    // after frame 8 and gone after frame 10; the last goes at frame 16, and frame 17 runs on an
    // empty feed.
    for (int frame = 1; frame <= 17; ++frame) {
        KillFeedPass();
        if (frame % 2 == 0)
            counts.push_back(KillFeed.count);
    }
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 4, 4, 3, 2, 1, 0}));  // after 1 s, 2 s, ... 8 s
}

TEST_F(KillFeedTest, ADeathWithoutCreditIsASuicideAndFragsGoNegative)
{
    PlayerDeath(0);
    // Brings the player back to life by hand so the second death starts from a living player. Its
    // identical message must appear as a line of its own.
    Players[0].dead = false;
    PlayerDeath(0);
    EXPECT_TRUE(Players[0].dead);
    EXPECT_EQ(Players[0].frags, -2);
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Player 1 killed himself!", "Player 1 killed himself!"}));
    EXPECT_EQ(KillFeed.timeLeft[1], 8.0f);
}

TEST_F(KillFeedTest, ACreditedDeathNamesTheAttackerAndScoresForIt)
{
    Players[2].lastAttacker = 1;
    PlayerDeath(2);
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Mox was killed by Zed"}));
    EXPECT_EQ(Players[1].frags, 1);
    EXPECT_EQ(Players[2].frags, 0);
}

TEST_F(KillFeedTest, AFifthMessageDropsTheOldestAtOnce)
{
    for (const char* text : {"a", "b", "c", "d"})
        AddKillMessage(text);
    // The oldest line is given more time than the next, which shows that the fifth message pushes
    // out by position, not by least time left. Times move with their texts: the 6.0 of "b" goes
    // from index 1 to 0.
    KillFeed.timeLeft[0] = 7.5f;
    KillFeed.timeLeft[1] = 6.0f;
    AddKillMessage("e");
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_EQ(KillFeed.timeLeft[0], 6.0f);
    EXPECT_EQ(KillFeed.timeLeft[3], 8.0f);
}

TEST_F(KillFeedTest, LinesExpiringInTheSameFrameAllGo)
{
    struct Case { std::vector<float> times; std::vector<std::string> kept; };
    // With a step of 0.5 s, a line goes when its time reaches zero or below: 1.0 becomes 0.5 and
    // stays, 0.5 and 0.25 go. Neighbours expiring together would catch a removal loop that skips
    // the line after each one it takes out.
    const Case cases[] = {
        {{1.0f, 0.5f, 0.5f, 3.0f}, {"0", "3"}},
        {{0.5f, 0.25f, 1.0f, 0.5f}, {"2"}},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {}},
        {{0.75f, 2.0f}, {"0", "1"}},
    };
    FrameTime = 0.5f;
    for (const Case& c : cases) {
        KillFeed = KillFeed_t{};
        for (size_t k = 0; k < c.times.size(); ++k) {
            AddKillMessage(std::to_string(k));
            // Overwrites the 8 s that each new message starts with.
            KillFeed.timeLeft[k] = c.times[k];
        }
        KillFeedPass();
        EXPECT_EQ(FeedLines(), c.kept);
    }
}

// The credit runs down only on the ground; landings (halving) belong to the movement.
TEST_F(KillFeedTest, KillCreditStepCountsDownOnTheGroundAndEndsCreditAtZero)
{
    struct Case { float timer; bool onGround; float timerAfter; int attackerAfter; };
    // The test for zero comes before the countdown, so 0.25 runs down to 0 with attacker 1 still
    // credited, and only a step that starts at 0 or below hands lastAttacker back to player 2
    // itself. That happens in the air too.
    const Case cases[] = {
        {3.0f, true, 2.75f, 1},
        {3.0f, false, 3.0f, 1},
        {0.25f, true, 0.0f, 1},  // runs out now, the credit ends in the next step
        {0.0f, true, 0.0f, 2},
        {-0.5f, false, -0.5f, 2},
    };
    FrameTime = 0.25f;
    for (const Case& c : cases) {
        Players[2].hitTimer = c.timer;
        Players[2].onGround = c.onGround;
        Players[2].lastAttacker = 1;
        KillCreditStep(2);
        EXPECT_EQ(Players[2].hitTimer, c.timerAfter) << c.timer << " " << c.onGround;
        EXPECT_EQ(Players[2].lastAttacker, c.attackerAfter) << c.timer << " " << c.onGround;
    }
}

}  // namespace

namespace {

// Land of height 1 for x up to 40, lava beyond it; the shooter stands inland, the
// victim at the shore. Whole frames run, so movement, firing and credit act together.
class DeathTest : public KillFeedTest {
protected:
    void SetUp() override
    {
        // This override replaces the fixture's SetUp, so it has to call it, and first: Stand sets
        // position and onGround only and relies on the reset for everything else. Tests also call
        // SetUp again to begin another scenario.
        KillFeedTest::SetUp();
        for (int x = 0; x < MapSize; ++x)
            for (int y = 0; y < MapSize; ++y)
                HeightField[x * MapSize + y] = x <= 40 ? 1.0f : LavaLevel;
        // Player 0 is two units from the last land line, with player 1 behind it on the same y, so
        // a shot along +x pushes it out to sea. Player 2 is well off that line.
        Stand(0, 38, 64);
        Stand(1, 20, 64);
        Stand(2, 5, 10);
        FrameTime = 0.02f;
    }

    static void Stand(int p, float x, float y)
    {
        Players[p].x = x;
        Players[p].y = y;
        Players[p].z = 1;
        Players[p].onGround = true;
    }

    // Runs frames until the player has died, at most the given seconds.
    static bool RunUntilDead(int p, float seconds)
    {
        // At 0.02 s a frame, 10 seconds allow 500 frames. A player already dead returns true
        // without a frame being run.
        for (int frame = 0; frame * FrameTime < seconds && !Players[p].dead; ++frame)
            SimulateFrame();
        return Players[p].dead;
    }
};

TEST_F(DeathTest, ThrownIntoTheLavaByAnotherPlayersRocketCreditsTheShooter)
{
    Players[1].yaw = 90;  // facing the victim along +x
    // Attack is held for a single frame, so that one rocket decides the outcome.
    Players[1].attack = true;
    SimulateFrame();
    Players[1].attack = false;
    ASSERT_TRUE(RunUntilDead(0, 10));
    EXPECT_TRUE(Players[0].inLava);
    // A hit gives 10 s of credit and a landing would leave at most 5, so more than 5 proves the
    // player went straight into the lava.
    EXPECT_GT(Players[0].hitTimer, 5.0f) << "never landed, so the credit was never halved";
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Player 1 was killed by Zed"}));
    EXPECT_EQ(Players[1].frags, 1);
    EXPECT_EQ(Players[0].frags, 0);
}

// A rocket into the ground just inland throws its shooter out over the lava; one that
// explodes by a shooter already sinking leaves the earlier shooter's credit alone.
TEST_F(DeathTest, ThrownIntoTheLavaByItsOwnRocketIsASuicideUnlessAlreadyInTheLava)
{
    // Yaw 90 faces +x, so 270 faces inland; with the pitch down, the blast lies on the land side
    // of the shooter and pushes it out towards the lava.
    Players[0].yaw = 270;
    Players[0].pitch = -60;
    Players[0].attack = true;
    SimulateFrame();
    Players[0].attack = false;
    ASSERT_TRUE(RunUntilDead(0, 10));
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Player 1 killed himself!"}));
    EXPECT_EQ(Players[0].frags, -1);

    SetUp();
    Stand(0, 60, 64);
    // Replaces the standing pose from Stand: at x = 60 the player is over lava and sinking, with
    // credit already held by player 1.
    Players[0].z = -2;
    Players[0].onGround = false;
    Players[0].inLava = true;
    Players[0].lastAttacker = 1;
    Players[0].hitTimer = 10;
    Players[0].pitch = -90;
    Players[0].attack = true;
    SimulateFrame();
    Players[0].attack = false;
    int frame = 0;
    // A rocket in flight has blastAge 0, so this waits for the explosion, for 100 frames at most;
    // the assertion after it tells an explosion from running out of frames.
    for (; frame < 100 && Rockets[0].blastAge == 0; ++frame)
        SimulateFrame();
    ASSERT_NE(Rockets[0].blastAge, 0.0f);
    // Without proof that the blast reached the player, the unchanged credit below would show
    // nothing.
    EXPECT_GT(Players[0].velZ, 0.0f) << "pushed up by its own blast below it";
    ASSERT_TRUE(RunUntilDead(0, 10));
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Player 1 was killed by Zed"}));
    EXPECT_EQ(Players[1].frags, 1);
    EXPECT_EQ(Players[0].frags, 0);
}

// The credit runs only while standing and is halved by every landing: hit while standing
// and jumping straight away, a player keeps it for 10 s of standing, 5 s after one
// landing, 2.5 s after two.
TEST_F(DeathTest, CreditLastsTenSecondsOfStandingHalvedByEveryLanding)
{
    struct Case { int jumps; float standing; };
    // The 10 s are halved once per landing: 10, 5, 2.5.
    const Case cases[] = {{0, 10.0f}, {1, 5.0f}, {2, 2.5f}};
    for (const Case& c : cases) {
        SetUp();
        // A power of two adds up without rounding: 5 s are exactly 320 frames.
        FrameTime = 1.0f / 64;
        Stand(0, 20, 30);
        Players[0].lastAttacker = 1;
        Players[0].hitTimer = 10;
        int jumps = 0;
        float standing = 0;
        for (int frame = 0; frame < 3000 && Players[0].lastAttacker == 1; ++frame) {
            // Jumps on the first frame and again on the first frame after a landing, so hardly any
            // credit is spent on the ground between jumps. Clearing standing leaves just the time
            // since the last landing.
            if (Players[0].onGround && jumps < c.jumps) {
                Players[0].velZ = JumpSpeed;
                Players[0].onGround = false;
                ++jumps;
                standing = 0;
            }
            SimulateFrame();
            if (Players[0].onGround && Players[0].lastAttacker == 1)
                standing += FrameTime;
        }
        EXPECT_EQ(jumps, c.jumps);
        // Two frames of slack cover the landing frame and the extra step between the timer
        // reaching zero and the credit ending.
        EXPECT_NEAR(standing, c.standing, 2 * FrameTime) << c.jumps << " jumps";
        EXPECT_EQ(Players[0].lastAttacker, 0) << c.jumps << " jumps";
    }
}

TEST_F(DeathTest, ADeadBotRespawnsInTheFrameOfItsDeathRightAfterItsLine)
{
    Players[2].isBot = true;
    Stand(2, 60, 64);
    Players[2].onGround = false;
    Players[2].inLava = true;
    // At speed -10 a frame of 0.02 s covers 0.2, enough to take the bot from -10.9 to its death
    // within the next frame.
    Players[2].z = -10.9f;
    Players[2].velZ = -10;
    Players[2].lastAttacker = 1;
    Players[2].hitTimer = 4;
    // With all spawn points alike, the result does not depend on which one is chosen; x = 30 is on
    // land.
    for (SpawnPoint& s : SpawnPoints)
        s = SpawnPoint{30, 40};
    SimulateFrame();
    EXPECT_EQ(FeedLines(), (std::vector<std::string>{"Mox was killed by Zed"}));
    EXPECT_FALSE(Players[2].dead);
    EXPECT_FALSE(Players[2].inLava);
    EXPECT_EQ(Players[2].x, 30.0f);
    EXPECT_EQ(Players[2].y, 40.0f);
    // Its own index again: the respawn drops the old credit, so player 1 cannot score from a later
    // death.
    EXPECT_EQ(Players[2].lastAttacker, 2);
    EXPECT_EQ(Players[1].frags, 1);
    SimulateFrame();
    EXPECT_EQ(KillFeed.count, 1) << "announced once";
    EXPECT_EQ(Players[2].z, 1.0f) << "lifted onto the land";
}

}  // namespace
