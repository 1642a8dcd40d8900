// Deaths, kill credit and the kill feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

std::vector<std::string> FeedLines()
{
    return {KillFeed.lines, KillFeed.lines + KillFeed.count};
}

class KillFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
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
