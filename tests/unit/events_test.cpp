// What a step did comes out of it as a list: a shot where it was fired, a blast where it
// burst, a death with its kill-feed line, in the order they happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Zandor_event.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_state.h"
#include "test_support.h"

namespace {

// Three players over lava: the first fires, a rocket is about to reach the second, the
// third is about to reach the lava floor, last pushed by the first.
void SetUpStep()
{
    ResetGameState();
    std::fill(std::begin(HeightField), std::end(HeightField), LavaLevel);
    PlayerCount = 3;
    PlayerNames[0] = "Player 1";
    PlayerNames[1] = "Bot 1";
    PlayerNames[2] = "Bot 2";
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p].lastAttacker = p;
        Players[p].x = 20.0f + 40 * p;
        Players[p].y = 20;
        Players[p].z = 30;
    }
    Players[0].attack = true;
    Rockets[0] = Rocket{0, 1, 0, 0, Players[1].x - 1.5f, 20, 30, 0};
    RocketCount = NextRocketSerial = 1;
    Players[2].z = LavaFloor + 0.01f;
    Players[2].velZ = -5;
    Players[2].inLava = true;
    Players[2].lastAttacker = 0;
    Players[2].hitTimer = 5;
    FrameTime = StepSeconds;
}

TEST(MatchEvents, AStepListsItsShotsBlastsAndDeathsInOrder)
{
    SetUpStep();
    const float fromX = Players[0].x, fromY = Players[0].y;
    SimulateFrame();
    const std::vector<MatchEvent_t> events = TakeStepEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, MatchEventKind::Shot);
    EXPECT_EQ(events[0].player, 0);
    EXPECT_EQ(events[0].x, fromX);
    EXPECT_EQ(events[0].y, fromY);
    EXPECT_EQ(events[1].kind, MatchEventKind::Death);
    EXPECT_EQ(events[1].player, 2);
    EXPECT_EQ(events[1].line, "Bot 2 was killed by Player 1");
    EXPECT_EQ(events[1].line, KillFeed.lines[KillFeed.count - 1]) << "the kill feed shows the same line";
    EXPECT_EQ(events[2].kind, MatchEventKind::Explosion);
    EXPECT_EQ(events[2].player, 0);
    EXPECT_EQ(events[2].x, Players[1].x - 0.5f);
    EXPECT_TRUE(TakeStepEvents().empty()) << "taken once";
}

TEST(MatchEvents, AStepRunAgainFromTheSameStateListsTheSame)
{
    SetUpStep();
    const DemoState_t before = TakeDemoState();
    SimulateFrame();
    const std::vector<MatchEvent_t> first = StepEvents;
    const uint32_t after = SimulationChecksum();
    ApplyDemoState(before);
    SimulateFrame();
    EXPECT_EQ(StepEvents, first);
    EXPECT_EQ(SimulationChecksum(), after);
    SimulateFrame();
    EXPECT_NE(StepEvents, first) << "each step starts its own list";
}

}  // namespace
