// A whole match on a generated map: nine bots and the local player, thousands of the
// game's 0.01 s steps, every invariant of the tables checked after each one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "test_support.h"

namespace {

constexpr int Bots = 9;
constexpr int Steps = 20000;
constexpr int LocalRespawnDelay = 50;  // steps the dead local player lies on the lava floor

bool Finite(const PlayerSlot& p)
{
    for (float v : {p.x, p.y, p.z, p.velX, p.velY, p.velZ, p.yaw, p.pitch, p.hitTimer, p.fireCooldown})
        if (!std::isfinite(v))
            return false;
    return true;
}

int PlayerNamed(const std::string& name)
{
    for (int p = 0; p < PlayerCount; ++p)
        if (PlayerNames[p] == name)
            return p;
    return -1;
}

// Who died in the step just run: a bot is respawned in the step of its death and is
// then the only bot standing on the ground after its update, which always hops.
std::vector<int> Victims(const bool (&wasDead)[MaxPlayers])
{
    std::vector<int> victims;
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& s = Players[p];
        if (s.isBot ? s.onGround : s.dead && !wasDead[p])
            victims.push_back(p);
    }
    return victims;
}

struct Tally {
    int deaths = 0, kills = 0, suicides = 0, blasts = 0, crowdedSteps = 0;
};

// The lines added this step are the newest ones, aged by exactly one step.
void CheckAnnouncements(const std::vector<int>& victims, const int (&fragsBefore)[MaxPlayers], Tally& tally, int step)
{
    int fresh = 0;
    for (int k = 0; k < KillFeed.count; ++k)
        if (KillFeed.timeLeft[k] == 8.0f - FrameTime)
            ++fresh;
    const int announced = std::min<int>(static_cast<int>(victims.size()), KillFeedLines);
    ASSERT_EQ(fresh, announced) << "step " << step;
    if (victims.size() > static_cast<size_t>(KillFeedLines)) {
        ++tally.crowdedSteps;  // the oldest lines of this step are gone already
        return;
    }
    int expectedFrags[MaxPlayers];
    std::copy(std::begin(fragsBefore), std::end(fragsBefore), expectedFrags);
    for (size_t i = 0; i < victims.size(); ++i) {
        const std::string& line = KillFeed.lines[KillFeed.count - announced + static_cast<int>(i)];
        const std::string& name = PlayerNames[victims[i]];
        ASSERT_EQ(line.compare(0, name.size(), name), 0) << line << " in step " << step;
        const std::string rest = line.substr(name.size());
        const std::string killedBy = " was killed by ";
        if (rest == " killed himself!") {
            --expectedFrags[victims[i]];
            ++tally.suicides;
        } else {
            ASSERT_EQ(rest.compare(0, killedBy.size(), killedBy), 0) << line;
            const int attacker = PlayerNamed(rest.substr(killedBy.size()));
            ASSERT_GE(attacker, 0) << line;
            ASSERT_NE(attacker, victims[i]) << line;
            ++expectedFrags[attacker];
            ++tally.kills;
        }
    }
    for (int p = 0; p < PlayerCount; ++p)
        EXPECT_EQ(Players[p].frags, expectedFrags[p]) << "player " << p << " in step " << step;
}

void CheckTables(int step)
{
    ASSERT_EQ(PlayerCount, Bots + 1);
    ASSERT_GE(RocketCount, 0);
    ASSERT_LE(RocketCount, MaxRockets);
    ASSERT_GE(KillFeed.count, 0);
    ASSERT_LE(KillFeed.count, KillFeedLines);
    for (int k = 0; k < KillFeed.count; ++k) {
        ASSERT_GT(KillFeed.timeLeft[k], 0.0f) << "step " << step;
        ASSERT_LE(KillFeed.timeLeft[k], 8.0f) << "step " << step;
    }
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& s = Players[p];
        ASSERT_TRUE(Finite(s)) << "player " << p << " in step " << step;
        ASSERT_GE(s.z, LavaFloor) << "player " << p << " in step " << step;
        ASSERT_GE(s.lastAttacker, 0);
        ASSERT_LT(s.lastAttacker, PlayerCount);
        ASSERT_GE(s.pitch, -95.0f);
        ASSERT_LE(s.pitch, 90.0f);
    }
    for (int r = 0; r < RocketCount; ++r) {
        const Rocket& k = Rockets[r];
        ASSERT_TRUE(std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z)) << "rocket " << r;
        ASSERT_GE(k.owner, 0);
        ASSERT_LT(k.owner, PlayerCount);
        ASSERT_TRUE(k.blastAge == 0 || (k.blastAge >= 0.2f && k.blastAge <= 5.0f)) << k.blastAge;
    }
}

TEST(Match, NineBotsPlayThousandsOfStepsWithEveryInvariantHolding)
{
    ResetGameState();
    SeedRandom(20261222);
    GenerateHeightsAndSpawns();
    PlayerCount = Bots + 1;
    const char* const names[Bots + 1] = {"Player 1", "Anka", "Brim", "Cato", "Dusk", "Eld", "Fenn", "Gorm", "Hale", "Ivo"};
    for (int p = 0; p < PlayerCount; ++p) {
        PlayerNames[p] = names[p];
        Players[p].isBot = p != LocalPlayer;
        Respawn(p);
    }
    KillFeed = KillFeed_t{};

    Tally tally;
    int localDeadFor = 0;
    for (int step = 0; step < Steps; ++step) {
        bool wasDead[MaxPlayers];
        int fragsBefore[MaxPlayers];
        for (int p = 0; p < MaxPlayers; ++p) {
            wasDead[p] = Players[p].dead;
            fragsBefore[p] = Players[p].frags;
        }
        RunStep(StepInput_t{});

        const std::vector<int> victims = Victims(wasDead);
        tally.deaths += static_cast<int>(victims.size());
        for (int r = 0; r < RocketCount; ++r)
            tally.blasts += Rockets[r].blastAge == 0.2f;
        CheckAnnouncements(victims, fragsBefore, tally, step);
        CheckTables(step);
        if (HasFatalFailure())
            return;

        // The local player lies dead a while, then presses fire, which respawns it.
        if (Players[LocalPlayer].dead && ++localDeadFor == LocalRespawnDelay) {
            Respawn(LocalPlayer);
            localDeadFor = 0;
        }
    }
    EXPECT_GT(tally.deaths, 10);
    EXPECT_GT(tally.kills, 0);
    EXPECT_GT(tally.suicides, 0);
    EXPECT_GT(tally.blasts, 100);
    EXPECT_LT(tally.crowdedSteps, tally.deaths / 10 + 1);
}

}  // namespace
