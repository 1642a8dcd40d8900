/*
 * Sets the global player table and frame rate timer by hand, calls the scoreboard's functions and
 * compares what they return or leave behind. The fixture resets the game state before and after
 * each of its tests, because these globals would otherwise carry over. The FpsText test passes its
 * values directly and needs no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

class Scoreboard : public ::testing::Test {
protected:
    void SetUp() override { ResetGameState(); }
    void TearDown() override { ResetGameState(); }
};

TEST_F(Scoreboard, SwapPassOrdersByFragsHighestFirst)
{
    struct Case {
        std::vector<int> frags;
        std::vector<int> order;
    };
    // The expected orders depend on which swaps are made: in {2, 2, 7, 2} the 7 trades places with
    // player 0, giving 2, 1, 0, 3, where a stable sort would give 2, 0, 1, 3.
    const Case cases[] = {
        {{0}, {0}},
        {{0, 0, 0}, {0, 1, 2}},
        {{0, 5, 0}, {1, 0, 2}},
        {{1, 2, 3}, {2, 1, 0}},
        {{0, 3, 3}, {1, 2, 0}},  // equal scores are never swapped with each other directly
        {{-3, 1, 0}, {1, 2, 0}},
        {{2, 2, 7, 2}, {2, 1, 0, 3}},  // not a stable sort: 0 and 1 change places
    };
    for (const Case& c : cases) {
        PlayerCount = static_cast<int>(c.frags.size());
        for (int p = 0; p < PlayerCount; ++p)
            Players[p].frags = c.frags[p];
        const auto order = ScoreOrder();
        EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + PlayerCount), c.order)
            << ::testing::PrintToString(c.frags);
    }
}

TEST_F(Scoreboard, CoversAFullPlayerTable)
{
    PlayerCount = MaxPlayers;
    for (int p = 0; p < MaxPlayers; ++p)
        Players[p].frags = p;
    const auto order = ScoreOrder();
    for (int i = 0; i < MaxPlayers; ++i)
        EXPECT_EQ(order[i], MaxPlayers - 1 - i);
}

TEST_F(Scoreboard, FrameRateSampledEveryFifthOfASecond)
{
    FpsValue = 0;
    FpsSampleTimer = 0;
    SampleFrameRate(0.01f);
    EXPECT_FLOAT_EQ(FpsValue, 100);
    EXPECT_FLOAT_EQ(FpsSampleTimer, 0.2f);
    SampleFrameRate(0.15f);  // no sample while the timer runs
    EXPECT_FLOAT_EQ(FpsValue, 100);
    // This runs the timer out (0.2 - 0.15 - 0.1 = -0.05) but takes no sample, or the value would
    // drop to 10; the next call samples.
    SampleFrameRate(0.1f);
    EXPECT_FLOAT_EQ(FpsValue, 100);
    SampleFrameRate(0.0f);  // a sampled frame time of 0 keeps the last value
    EXPECT_FLOAT_EQ(FpsValue, 100);
    EXPECT_FLOAT_EQ(FpsSampleTimer, 0.2f);
    // Brings the timer to 0 without sampling, so the 0.02 s frame after it is the one measured: 1
    // / 0.02 = 50.
    SampleFrameRate(0.2f);
    SampleFrameRate(0.02f);
    EXPECT_FLOAT_EQ(FpsValue, 50);
}

TEST(FpsText, ThreeDecimalsThenExponentForm)
{
    EXPECT_EQ(FpsText(0), "FPS: 0.000");
    EXPECT_EQ(FpsText(123.4567f), "FPS: 123.457");
    EXPECT_EQ(FpsText(9999999.0f), "FPS: 9999999.000");
    EXPECT_EQ(FpsText(25000000.0f), "FPS: 2.500000E+07");
}
