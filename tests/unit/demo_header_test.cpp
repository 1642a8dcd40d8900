// The state a demo's header holds: every value within what the game's own steps give, or the
// demo is refused as corrupt before any of it reaches the game; the limits themselves play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "Zandor_con.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoplay.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

// The same seed builds the island in SetUp and goes into the crafted header, so the seed and the
// world checksum written there belong together.
constexpr uint32_t IslandSeed = 4242;
// The cases reach up to player 4, so fewer than five players would leave them changing slots
// outside the match.
constexpr int Players_ = 6;
constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t Highest = std::numeric_limits<int32_t>::max();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Player p sinking through the lava onto its floor within a step, last pushed by attacker.
void IntoTheLava(int p, int attacker)
{
    PlayerSlot& player = Players[p];
    player.x = -20;
    player.y = -20;
    // A step is 0.01 s, so at 5 units a second the fall covers 0.05, more than the 0.01 left above
    // the floor.
    player.z = LavaFloor + 0.01f;
    player.velZ = -5;
    player.inLava = true;
    player.onGround = false;
    player.lastAttacker = attacker;
    // A player who is his own attacker has no credit time running, and his death costs him a
    // point. Another attacker gets 5 seconds, which outlast the fall, so the death scores for him.
    player.hitTimer = attacker == p ? 0 : 5;
}

// One rocket of player 1, flying straight up from its feet.
void OneRocket()
{
    RocketCount = 1;
    // The direction 0, 0, 1 has length one, as a flying rocket's must: lengths of 2 and 0 are
    // refused below, while 0.6 and 0.8 pass because 0.36 + 0.64 = 1.
    Rockets[0] = Rocket{1, 0, 0, 1, Players[1].x, Players[1].y, Players[1].z + 2, 0};
    // The next serial has to lie above that of every rocket in flight; this one has serial 0.
    NextRocketSerial = 1;
}

// A second one, fired after it.
void TwoRockets()
{
    OneRocket();
    Rockets[1] = Rockets[0];
    Rockets[1].serial = 1;
    // The serials in flight are 0 and 1, so the next is 2. Left at 1, it would make the second
    // rocket one not fired yet.
    RocketCount = NextRocketSerial = 2;
}

// craft changes the global game state that SetUp has just built, and fine tells whether ParseDemo
// must accept a header taken from it.
struct Case {
    const char* what;
    std::function<void()> craft;
    bool fine;
};

// Each entry should break one rule only, or its refusal proves nothing about that rule. The
// rockets out of order show how: serial 5 stands before serial 1, and the next serial is raised to
// 6 so that 5 still counts as fired.
const Case Cases[] = {
    {"a score at INT32_MIN, put into the lava", [] { Players[1].frags = Lowest; IntoTheLava(1, 1); }, false},
    {"a score at INT32_MAX, whose victim dies", [] { Players[2].frags = Highest; IntoTheLava(1, 2); }, false},
    {"a score one below -10^6", [] { Players[1].frags = -1000001; }, false},
    {"a score one above 10^6", [] { Players[0].frags = 1000001; }, false},
    {"a score of -10^6, put into the lava", [] { Players[1].frags = -1000000; IntoTheLava(1, 1); }, true},
    {"a score of 10^6, whose victim dies", [] { Players[2].frags = 1000000; IntoTheLava(1, 2); }, true},
    {"a player far beyond the island", [] { Players[3].x = 5000; }, false},
    {"a player at the edge of the reach", [] { Players[3].x = -4096; Players[3].y = 4096; }, true},
    {"a position of minus infinity", [] { Players[3].y = -Infinity; }, false},
    {"a player below the lava floor", [] { Players[1].z = LavaFloor - 0.5f; }, false},
    {"a dead player on the lava floor", [] { IntoTheLava(0, 0); Players[0].z = LavaFloor; Players[0].dead = true; }, true},
    {"a pitch that is not a number", [] { Players[2].pitch = NaN; }, false},
    {"a pitch of 200 degrees", [] { Players[2].pitch = 200; }, false},
    {"a bot aiming 5 degrees below straight down", [] { Players[2].pitch = -95; }, true},
    {"a yaw of 400 degrees", [] { Players[2].yaw = 400; }, false},
    {"a bot turned outwards before its yaw wraps", [] { Players[2].yaw = -54; }, true},
    {"a speed of a million", [] { Players[4].velZ = 1e6f; }, false},
    {"a sideways push of many blasts", [] { Players[4].velX = -2000; }, true},
    {"a turning rate of 10^9 degrees a second", [] { Players[0].yawRate = 1e9f; }, false},
    {"a credit time beyond a blast's", [] { Players[1].hitTimer = 10.5f; }, false},
    {"a credit time run out half a second ago", [] { Players[1].hitTimer = -0.5f; }, false},
    {"a credit time run out in the last step", [] { Players[1].hitTimer = -0.009f; }, true},
    {"a fire cooldown of a second", [] { Players[1].fireCooldown = 1; }, false},
    {"a fire cooldown run out long ago", [] { Players[1].fireCooldown = -1; }, false},
    {"a rocket flying twice a unit a step", [] { OneRocket(); Rockets[0].dirZ = 2; }, false},
    {"a rocket flying nowhere", [] { OneRocket(); Rockets[0].dirZ = 0; }, false},
    {"a rocket far beyond the box", [] { OneRocket(); Rockets[0].x = 1e7f; }, false},
    {"a rocket at a slant", [] { OneRocket(); Rockets[0].dirX = 0.6f; Rockets[0].dirZ = 0.8f; }, true},
    {"two rockets in the order fired", TwoRockets, true},
    {"two rockets of one serial", [] { TwoRockets(); Rockets[1].serial = 0; }, false},
    {"rockets out of the order fired", [] { TwoRockets(); Rockets[0].serial = 5; NextRocketSerial = 6; }, false},
    {"a rocket not fired yet", [] { OneRocket(); NextRocketSerial = 0; }, false},
    {"a blast that has not begun", [] { OneRocket(); Rockets[0].blastAge = 0.1f; }, false},
    {"a blast past its end", [] { OneRocket(); Rockets[0].blastAge = 6; }, false},
    {"a blast of negative age", [] { OneRocket(); Rockets[0].blastAge = -1; }, false},
    {"a blast at its last age", [] { OneRocket(); Rockets[0].blastAge = BlastEndAge; }, true},
    {"a kill-feed line with no time left", [] { KillFeed.timeLeft[0] = 0; }, false},
    {"a kill-feed line shown longer than a line lives", [] { KillFeed.timeLeft[3] = 8.5f; }, false},
    {"a kill-feed line just added", [] { KillFeed.timeLeft[3] = KillLineLifetime; }, true},
    {"a name longer than the console takes", [] { PlayerNames[0] = std::string(EditLineLimit + 1, 'n'); }, false},
    {"the longest name the console takes", [] { PlayerNames[0] = std::string(EditLineLimit, 'n'); }, true},
};

class DemoHeaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the generator is seeded before the island is made from it, and the
        // island is there before players respawn on it. Running this twice must give the same
        // state, since the test below calls it again between cases.
        ResetGameState();
        SeedRandom(IslandSeed);
        GenerateHeightsAndSpawns();
        PlayerCount = Players_;
        for (int p = 0; p < PlayerCount; ++p) {
            Players[p].isBot = p != LocalPlayer;
            PlayerNames[p] = p == LocalPlayer ? "Player 1" : "Bot" + std::to_string(p);
            Respawn(p);
        }
    }
};

// The header as the encoder writes it, then a second of idle steps whose checksum is the
// header's state: a replay of a fine one runs a second of the game on it.
std::string CraftedDemo()
{
    DemoEncoder encoder;
    encoder.Begin(IslandSeed, WorldChecksum(), TakeDemoState());
    // No step is played here, so each one carries the same checksum. A whole second is written so
    // that a replay has a checksum to compare at its end.
    for (int n = 0; n < DemoStepsPerSecond; ++n)
        encoder.Step(StepInput_t{}, SimulationChecksum());
    encoder.End(SimulationChecksum());
    return encoder.Take();
}

TEST_F(DemoHeaderTest, AStateTheGameCannotBeInIsCorrupt)
{
    for (const Case& c : Cases) {
        // Clears what the case before left behind, so that the cases do not depend on their order.
        SetUp();
        c.craft();
        const std::string bytes = CraftedDemo();
        // The crafted state is wiped before parsing. Were it still in place, a refused header that
        // leaked into the game would leave the checksum as it was and go unseen.
        SetUp();
        const uint32_t before = SimulationChecksum();
        DemoFile_t demo;
        const DemoStatus_t status = ParseDemo(bytes, "crafted", demo);
        if (!c.fine) {
            EXPECT_EQ(status.fault, DemoFault::Corrupt) << c.what;
            EXPECT_EQ(status.message, "Demo crafted: corrupt header") << c.what;
            EXPECT_EQ(SimulationChecksum(), before) << c.what;
            continue;
        }
        // An assertion, because the replay below needs a parsed demo.
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.message;
        const DemoStatus_t replay = ReplayDemo(demo, ReplayStep);
        // The recorded checksum is that of a state that never moved, so a game that does move
        // parts from it at second 1. That counts as success here; any other failure does not.
        EXPECT_TRUE(replay.Ok() || replay.message == "Demo crafted: the game no longer matches the recording at second 1")
            << c.what << ": " << replay.message;
    }
}

// The deaths of the two score cases at the limits are scored: the replay reaches them.
TEST_F(DemoHeaderTest, TheScoresAtTheLimitsAreScored)
{
    Players[1].frags = -1000000;
    IntoTheLava(1, 1);
    Players[3].frags = 1000000;
    IntoTheLava(4, 3);
    DemoFile_t demo;
    ASSERT_TRUE(ParseDemo(CraftedDemo(), "limits", demo).Ok());
    // The result is left unread, since a mismatch at the end of the second is expected; what
    // counts is the state the replay leaves behind.
    ReplayDemo(demo, ReplayStep);
    // One point past the limit in each direction: a score in play is not clamped to the range a
    // header must keep.
    EXPECT_EQ(Players[1].frags, -1000001);
    EXPECT_EQ(Players[3].frags, 1000001);
}

}  // namespace
