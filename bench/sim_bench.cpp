// One simulation frame at the tables' limits: 16 players on a generated map and all 256
// rockets in flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"

namespace {

constexpr int FramesBetweenRestores = 100;

struct Match {
    PlayerSlot players[MaxPlayers];
    Rocket rockets[MaxRockets];
    int32_t rocketCount;
};

Match Save()
{
    Match m;
    std::copy(std::begin(Players), std::end(Players), m.players);
    std::copy(std::begin(Rockets), std::end(Rockets), m.rockets);
    m.rocketCount = RocketCount;
    return m;
}

void Restore(const Match& m)
{
    std::copy(std::begin(m.players), std::end(m.players), Players);
    std::copy(std::begin(m.rockets), std::end(m.rockets), Rockets);
    RocketCount = m.rocketCount;
}

// Rockets fan out from above the middle, high over every hill and hopping bot, so none
// of them meets anything within the frames between two restores.
void SetUpMatch()
{
    SeedRandom(2026);
    GenerateHeightsAndSpawns();
    PlayerCount = MaxPlayers;
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p] = PlayerSlot{};
        Players[p].isBot = p != LocalPlayer;
        PlayerNames[p] = "Bot " + std::to_string(p);
        Respawn(p);
    }
    RocketCount = 0;
    for (int r = 0; r < MaxRockets; ++r)
        FireRocket(64, 64, 30, 0, r * 360.0f / MaxRockets, r % MaxPlayers);
    FrameTime = 0.01f;
}

void SimulateFrameFullTables(benchmark::State& state)
{
    SetUpMatch();
    const Match start = Save();
    for (int frame = 0; frame < FramesBetweenRestores; ++frame)
        SimulateFrame();
    if (RocketCount != MaxRockets || std::any_of(Rockets, Rockets + RocketCount, [](const Rocket& r) { return r.blastAge != 0; })) {
        state.SkipWithError("a rocket stopped flying before the restore");
        return;
    }
    Restore(start);
    int frame = 0;
    for (auto _ : state) {
        if (frame == FramesBetweenRestores) {
            state.PauseTiming();
            Restore(start);
            state.ResumeTiming();
            frame = 0;
        }
        SimulateFrame();
        ++frame;
    }
    state.counters["players"] = PlayerCount;
    state.counters["rockets"] = RocketCount;
}

}  // namespace

BENCHMARK(SimulateFrameFullTables);
