// A long run of the match as the game runs it, with the player table full: the local
// player and 15 bots on a generated map, the frame loop's 0.01 s steps with the scripted
// player's input, every step checked against the limits of the tables, the angles, the
// credit of each death and the scores, and recorded as a demo; the demo then replays with
// its state checked every second, and the heap holds no more at the end than a quarter of
// the way in. QUORVEL_SOAK_STEPS sets the steps of each seed (100000 when unset; 1000000
// for the long run); each run prints its speed and the process's peak memory.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoplay.h"
#include "Zandor_demoread.h"
#include "Zandor_dx.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_rec.h"
#include "Zandor_step.h"
#include "demo_match.h"
#include "test_support.h"

namespace {

constexpr int FeedLines = 4;
constexpr float LineLifetime = 8;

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

// Bytes the heap has handed out and not had back; 0 where the C library does not say.
long long HeapInUse()
{
#ifdef __GLIBC__
    return static_cast<long long>(mallinfo2().uordblks);
#else
    return 0;
#endif
}

long SoakSteps()
{
    const char* steps = std::getenv("QUORVEL_SOAK_STEPS");
    return steps ? std::atol(steps) : 100000;
}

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

std::string Where(long step, int index) { return "step " + std::to_string(step) + ", index " + std::to_string(index); }

bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

void CheckTables(long step)
{
    ASSERT_EQ(PlayerCount, MaxPlayers);
    ASSERT_GE(RocketCount, 0);
    ASSERT_LE(RocketCount, MaxRockets);
    ASSERT_GE(KillFeed.count, 0);
    ASSERT_LE(KillFeed.count, FeedLines);
    for (int k = 0; k < KillFeed.count; ++k)
        ASSERT_TRUE(KillFeed.timeLeft[k] > 0 && KillFeed.timeLeft[k] <= LineLifetime) << Where(step, k);
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& s = Players[p];
        ASSERT_TRUE(Finite({s.x, s.y, s.z, s.velX, s.velY, s.velZ, s.yaw, s.pitch, s.pitchRate, s.yawRate,
                            s.hitTimer, s.fireCooldown}))
            << Where(step, p);
        ASSERT_GE(s.z, LavaFloor) << Where(step, p);
        ASSERT_LE(s.fireCooldown, 0.4f) << Where(step, p);
        ASSERT_TRUE(s.lastAttacker >= 0 && s.lastAttacker < PlayerCount) << Where(step, p);
        // The movement update keeps the angles in range; a bot's own decisions, taken after
        // it in the same update, may aim up to 5 degrees below straight down and turn
        // to any heading from -90 on, until its next update.
        if (s.isBot) {
            ASSERT_TRUE(s.yaw >= -90 && s.yaw <= 360) << s.yaw << ", " << Where(step, p);
            ASSERT_TRUE(s.pitch >= -95 && s.pitch <= 90) << s.pitch << ", " << Where(step, p);
        } else {
            ASSERT_TRUE(s.yaw >= 0 && s.yaw <= 360) << s.yaw << ", " << Where(step, p);
            ASSERT_TRUE(s.pitch >= -90 && s.pitch <= 90) << s.pitch << ", " << Where(step, p);
        }
    }
    for (int r = 0; r < RocketCount; ++r) {
        const Rocket& k = Rockets[r];
        ASSERT_TRUE(Finite({k.x, k.y, k.z})) << "rocket " << Where(step, r);
        ASSERT_TRUE(k.owner >= 0 && k.owner < PlayerCount) << "rocket " << Where(step, r);
        ASSERT_NEAR(std::sqrt(k.dirX * k.dirX + k.dirY * k.dirY + k.dirZ * k.dirZ), 1.0f, 1e-4f) << "rocket " << Where(step, r);
        ASSERT_TRUE(k.blastAge == 0 || (k.blastAge >= 0.2f && k.blastAge <= 5.0f)) << k.blastAge << ", " << Where(step, r);
    }
}

// Who died in the step: a bot is respawned in its own update right after its death and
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

// A death goes to the attacker the victim carried into the step: the blasts that change
// it come after the player pass, and its own credit step after its death. The deaths
// come in player order, and the feed keeps the last four of the step.
void CheckDeaths(const std::vector<int>& victims, const Before& before, long step, Tally& tally)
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
        ASSERT_EQ(Players[p].frags, expectedFrags[p]) << Where(step, p);

    std::vector<std::string> freshLines;  // aged by exactly this step
    for (int k = 0; k < KillFeed.count; ++k)
        if (KillFeed.timeLeft[k] == LineLifetime - FrameTime)
            freshLines.push_back(KillFeed.lines[k]);
    const size_t shown = std::min<size_t>(expectedLines.size(), FeedLines);
    ASSERT_EQ(freshLines, std::vector<std::string>(expectedLines.end() - shown, expectedLines.end())) << "step " << step;
}

// A frame loop that takes one step a frame, as a fast machine's does.
class OneStepFrames {
public:
    OneStepFrames() { StartStepClock(clock_, Origin); }
    int Frame()
    {
        // Half a step past the due time: the count never falls short by a rounding.
        ++frames_;
        return RunDueSteps(clock_, Origin + (static_cast<double>(frames_) + 0.5) / StepsPerSecond, RecordStep);
    }

private:
    static constexpr double Origin = 1000;
    StepClock_t clock_;
    long frames_ = 0;
};

void Soak(uint32_t seed, long steps)
{
    ResetGameState();
    ASSERT_EQ(FireSample, nullptr);
    ASSERT_EQ(ExplosionSample, nullptr);
    MatchSeed = seed;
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
    KillFeed = KillFeed_t{};  // the opening lines would look like this step's news
    ClearStepInput();

    const std::string demoName = "soak" + std::to_string(seed);
    ExecuteCommandLine("record " + demoName, false);
    OneStepFrames loop;
    Tally tally;
    long long heapAtAQuarter = 0;
    double simulated = 0;
    for (long step = 0; step < steps; ++step) {
        ScriptedMatch::Act(static_cast<int>(step));
        const Before before = Snapshot();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(loop.Frame(), 1) << "step " << step;
        simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        CheckTables(step);
        CheckDeaths(Victims(before), before, step, tally);
        if (testing::Test::HasFatalFailure())
            return;
        for (int r = 0; r < RocketCount; ++r)
            tally.blasts += Rockets[r].blastAge == 0.2f;
        tally.peakRockets = std::max(tally.peakRockets, static_cast<int>(RocketCount));
        if (step == steps / 4)
            heapAtAQuarter = HeapInUse();
    }
    const long long heapGrowth = HeapInUse() - heapAtAQuarter;
    ExecuteCommandLine("stop", false);
    const uint32_t atEnd = SimulationChecksum();

    std::printf("soak seed %u: %ld steps, %.0f steps/s simulated, peak memory %ld KiB, heap growth after "
                "the first quarter %lld bytes; %ld deaths (%ld kills, %ld suicides), %ld blasts, at most %d "
                "rockets at once\n",
                seed, steps, steps / simulated, PeakMemoryKiB(), heapGrowth, tally.deaths, tally.kills,
                tally.suicides, tally.blasts, tally.peakRockets);
    // A match this long sees every kind of ending.
    EXPECT_GT(tally.kills, 0);
    EXPECT_GT(tally.suicides, 0);
    EXPECT_GT(tally.blasts, steps / 100);
    EXPECT_LE(heapGrowth, 64 * 1024) << "the heap grows as the match goes on";

    DemoFile_t demo;
    const DemoStatus_t read = ReadDemoFile(DemoPath(demoName), demo);
    ASSERT_TRUE(read.Ok()) << read.message;
    EXPECT_EQ(demo.steps, static_cast<uint32_t>(steps));
    const DemoStatus_t replay = ReplayDemo(demo, ReplayStep);
    EXPECT_TRUE(replay.Ok()) << replay.message;
    EXPECT_EQ(SimulationChecksum(), atEnd) << "the replay ends where the match did";
    std::printf("soak seed %u: the demo of %.0f s took %zu bytes and %s\n", seed, steps / StepsPerSecond,
                demo.bytes.size(), replay.Ok() ? "replayed to its end" : "parted from its recording");
    std::filesystem::remove(DemoPath(demoName));
}

class SoakSeed : public testing::TestWithParam<uint32_t> {};

TEST_P(SoakSeed, FifteenBotsKeepEveryRuleStepAfterStepAndReplayAsRecorded)
{
    Soak(GetParam(), SoakSteps());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakSeed, testing::Values(1u, 20261222u, 4000000007u));

}  // namespace
