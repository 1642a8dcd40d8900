// A long run of the simulation alone, with the player table full: the local player and
// 15 bots on a generated map, frame times drawn between 1 ms and 100 ms, every frame
// checked against the limits of the tables, the angles, the credit of each death and the
// scores. QUORVEL_SOAK_FRAMES sets the frames of each seed (100000 when unset); each run
// prints its speed and the process's peak memory.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Zandor_dx.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

constexpr int FeedLines = 4;
constexpr float LineLifetime = 8;
constexpr int LocalRespawnDelay = 100;  // frames the dead local player lies in the lava before firing

// The process's peak resident memory in KiB; -1 where the system is not asked (Windows).
long PeakMemoryKiB()
{
#ifdef _WIN32
    return -1;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

long SoakFrames()
{
    const char* frames = std::getenv("QUORVEL_SOAK_FRAMES");
    return frames ? std::atol(frames) : 100000;
}

// Between 1 ms and 100 ms, as evenly spread over the decades as a real frame rate is.
class FrameClock {
public:
    explicit FrameClock(uint32_t seed) : random_(seed) {}
    float Next() { return static_cast<float>(0.001 * std::pow(100.0, unit_(random_))); }
private:
    std::mt19937 random_;
    std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

struct Before {
    int lastAttacker[MaxPlayers];
    int frags[MaxPlayers];
    bool dead[MaxPlayers];
};

Before Snapshot()
{
    Before b;
    for (int p = 0; p < MaxPlayers; ++p) {
        b.lastAttacker[p] = Players[p].lastAttacker;
        b.frags[p] = Players[p].frags;
        b.dead[p] = Players[p].dead;
    }
    return b;
}

struct Tally {
    long deaths = 0, kills = 0, suicides = 0, blasts = 0;
    int peakRockets = 0;
};

std::string Where(long frame, int index) { return "frame " + std::to_string(frame) + ", index " + std::to_string(index); }

bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

void CheckTables(long frame)
{
    ASSERT_EQ(PlayerCount, MaxPlayers);
    ASSERT_GE(RocketCount, 0);
    ASSERT_LE(RocketCount, MaxRockets);
    ASSERT_GE(KillFeed.count, 0);
    ASSERT_LE(KillFeed.count, FeedLines);
    for (int k = 0; k < KillFeed.count; ++k)
        ASSERT_TRUE(KillFeed.timeLeft[k] > 0 && KillFeed.timeLeft[k] <= LineLifetime) << Where(frame, k);
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& s = Players[p];
        ASSERT_TRUE(Finite({s.x, s.y, s.z, s.velX, s.velY, s.velZ, s.yaw, s.pitch, s.pitchRate, s.yawRate,
                            s.hitTimer, s.fireCooldown}))
            << Where(frame, p);
        ASSERT_GE(s.z, LavaFloor) << Where(frame, p);
        ASSERT_LE(s.fireCooldown, 0.4f) << Where(frame, p);
        ASSERT_TRUE(s.lastAttacker >= 0 && s.lastAttacker < PlayerCount) << Where(frame, p);
        // The movement update keeps the angles in range; a bot's own decisions, taken after
        // it in the same update, may aim up to 5 degrees below straight down and turn
        // to any heading from -90 on, until its next update.
        if (s.isBot) {
            ASSERT_TRUE(s.yaw >= -90 && s.yaw <= 360) << s.yaw << ", " << Where(frame, p);
            ASSERT_TRUE(s.pitch >= -95 && s.pitch <= 90) << s.pitch << ", " << Where(frame, p);
        } else {
            ASSERT_TRUE(s.yaw >= 0 && s.yaw <= 360) << s.yaw << ", " << Where(frame, p);
            ASSERT_TRUE(s.pitch >= -90 && s.pitch <= 90) << s.pitch << ", " << Where(frame, p);
        }
    }
    for (int r = 0; r < RocketCount; ++r) {
        const Rocket& k = Rockets[r];
        ASSERT_TRUE(Finite({k.x, k.y, k.z})) << "rocket " << Where(frame, r);
        ASSERT_TRUE(k.owner >= 0 && k.owner < PlayerCount) << "rocket " << Where(frame, r);
        ASSERT_NEAR(std::sqrt(k.dirX * k.dirX + k.dirY * k.dirY + k.dirZ * k.dirZ), 1.0f, 1e-4f) << "rocket " << Where(frame, r);
        ASSERT_TRUE(k.blastAge == 0 || (k.blastAge >= 0.2f && k.blastAge <= 5.0f)) << k.blastAge << ", " << Where(frame, r);
    }
}

// Who died in the frame: a bot is respawned in its own update right after its death and
// is then the only kind of bot left standing, since a living bot on the ground hops.
std::vector<int> Victims(const Before& before)
{
    std::vector<int> victims;
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& s = Players[p];
        if (s.isBot ? s.onGround : s.dead && !before.dead[p])
            victims.push_back(p);
    }
    return victims;
}

// A death goes to the attacker the victim carried into the frame: the blasts that change
// it come after the player pass, and its own credit step after its death. The deaths
// come in player order, and the feed keeps the last four of the frame.
void CheckDeaths(const std::vector<int>& victims, const Before& before, long frame, Tally& tally)
{
    int expectedFrags[MaxPlayers];
    std::vector<std::string> expectedLines;
    std::copy(std::begin(before.frags), std::end(before.frags), expectedFrags);
    for (int v : victims) {
        const int attacker = before.lastAttacker[v];
        if (attacker == v) {
            --expectedFrags[v];
            expectedLines.push_back(PlayerNames[v] + " killed himself!");
            ++tally.suicides;
        } else {
            ++expectedFrags[attacker];
            expectedLines.push_back(PlayerNames[v] + " was killed by " + PlayerNames[attacker]);
            ++tally.kills;
        }
    }
    tally.deaths += static_cast<long>(victims.size());
    for (int p = 0; p < PlayerCount; ++p)
        ASSERT_EQ(Players[p].frags, expectedFrags[p]) << Where(frame, p);

    std::vector<std::string> freshLines;  // aged by exactly this frame
    for (int k = 0; k < KillFeed.count; ++k)
        if (KillFeed.timeLeft[k] == LineLifetime - FrameTime)
            freshLines.push_back(KillFeed.lines[k]);
    const size_t shown = std::min<size_t>(expectedLines.size(), FeedLines);
    ASSERT_EQ(freshLines, std::vector<std::string>(expectedLines.end() - shown, expectedLines.end())) << "frame " << frame;
}

void Soak(uint32_t seed, long frames)
{
    ResetGameState();
    ASSERT_EQ(FireSample, nullptr);
    ASSERT_EQ(ExplosionSample, nullptr);
    SeedRandom(seed);
    GenerateHeightsAndSpawns();
    PlayerCount = MaxPlayers;
    PlayerNames[LocalPlayer] = "Player 1";
    for (int p = 0; p < PlayerCount; ++p) {
        if (p != LocalPlayer) {
            Players[p].isBot = true;
            PlayerNames[p] = "Bot " + std::to_string(p);
        }
        Respawn(p);
    }
    KillFeed = KillFeed_t{};  // the opening lines would look like this frame's news

    FrameClock clock(seed);
    Tally tally;
    int localDeadFor = 0;
    double simulated = 0;
    for (long frame = 0; frame < frames; ++frame) {
        const Before before = Snapshot();
        FrameTime = clock.Next();
        const auto start = std::chrono::steady_clock::now();
        SimulateFrame();
        simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        CheckTables(frame);
        CheckDeaths(Victims(before), before, frame, tally);
        if (testing::Test::HasFatalFailure())
            return;
        for (int r = 0; r < RocketCount; ++r)
            tally.blasts += Rockets[r].blastAge == 0.2f;
        tally.peakRockets = std::max(tally.peakRockets, static_cast<int>(RocketCount));
        // The dead local player presses fire after a while, which respawns it.
        if (Players[LocalPlayer].dead && ++localDeadFor == LocalRespawnDelay) {
            Respawn(LocalPlayer);
            localDeadFor = 0;
        }
    }

    std::printf("soak seed %u: %ld frames, %.0f frames/s simulated, peak memory %ld KiB; "
                "%ld deaths (%ld kills, %ld suicides), %ld blasts, at most %d rockets at once\n",
                seed, frames, frames / simulated, PeakMemoryKiB(), tally.deaths, tally.kills, tally.suicides,
                tally.blasts, tally.peakRockets);
    // A match this long sees every kind of ending.
    EXPECT_GT(tally.kills, 0);
    EXPECT_GT(tally.suicides, 0);
    EXPECT_GT(tally.blasts, frames / 100);
}

class SoakSeed : public testing::TestWithParam<uint32_t> {};

TEST_P(SoakSeed, FifteenBotsKeepEveryRuleFrameAfterFrame)
{
    Soak(GetParam(), SoakFrames());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakSeed, testing::Values(1u, 20261222u, 4000000007u));

}  // namespace
