// The cost of drawing: a real fight seen by the local player, the same fight with 30 blasts
// more, and a staged frame of 15 bots and 100 rockets, all against the bare frame (clear,
// the whole terrain list, swap); the frame loop of a fight; the heads-up layer alone; the
// terrain's compilation and the start-up loading. The frame benchmarks report the median of
// three repetitions.
// Needs a display (Xvfb is enough) and the generated Data folder of the build. Times are
// wall-clock: the GL driver draws on threads of its own.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Zandor_font.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "application.h"
#include "fight_scene.h"
#include "gl_surface.h"

namespace {

// The context every benchmark draws in, made on first use; empty reason means ready.
const std::string& Context()
{
    static const std::string reason = [] {
        if (std::getenv("DISPLAY") == nullptr)
            return std::string("no DISPLAY: start an X server (Xvfb is enough) to run the render benchmarks");
        DataDir = QUORVEL_BUILD_DIR;
        if (!std::filesystem::exists(DataDir + "Data/Enemies.dat"))
            return "no generated Data folder in " + DataDir;
        const std::string failed = OpenFightWindow("Quorvel 3D render benchmark");
        if (!failed.empty())
            return failed;
        SeedRandom(FightSeed);  // the fight's own map
        GenerateHeightsAndSpawns();
        CompileTerrainTiles();
        CompileTerrainList();  // the bare frame's yardstick
        return std::string();
    }();
    return reason;
}

bool Ready(benchmark::State& state)
{
    if (!Context().empty()) {
        state.SkipWithError(Context().c_str());
        return false;
    }
    return true;
}

// The local player at the map's south edge looking north; the bots in a fan ahead of it,
// 100 rockets in flight among them.
void StageBusyScene()
{
    PlayerCount = MaxPlayers;
    Players[0] = PlayerSlot{};
    Players[0].x = 64;
    Players[0].y = 20;
    Players[0].z = HeightAt(64, 20);
    for (int p = 1; p < MaxPlayers; ++p) {
        Players[p].x = 44 + 3 * p;
        Players[p].y = 40 + 2 * (p % 5);
        Players[p].z = HeightAt(static_cast<int>(Players[p].x), static_cast<int>(Players[p].y));
        Players[p].yaw = 24.0f * p;
    }
    RocketCount = 100;
    for (int r = 0; r < RocketCount; ++r)
        Rockets[r] = Rocket{r % MaxPlayers, 0, 1, 0, 40 + (r % 10) * 5.0f, 30 + (r / 10) * 4.0f, 8 + (r % 3) * 2.0f, 0};
    RealFrameTime = 1 / 100.0f;
}

void BM_RenderFrameBusy(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StageBusyScene();
    for (auto _ : state)
        RenderFrame();
    glFinish();
    state.SetLabel("15 bots, 100 rockets, heads-up layer");
}
BENCHMARK(BM_RenderFrameBusy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

// The fight goes on between the frames, outside the timed part; it starts over after
// FightFrames frames, so that every repetition sees the same stretch of it.
void BM_FightFrame(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StartFight();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frame++ == FightFrames) {
            StartFight();
            frame = 1;
        }
        SimulateFrame();
        state.ResumeTiming();
        RenderFrame();
    }
    glFinish();
    state.SetLabel("15 bots fighting, seen by the local player");
}
BENCHMARK(BM_FightFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

void BM_FightFrameBusy(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StartFight();
    AddBlastsAhead();
    for (auto _ : state)
        RenderFrame();
    glFinish();
    state.counters["rockets"] = RocketCount;
    state.SetLabel("the fight with 30 blasts ahead of the local player");
}
BENCHMARK(BM_FightFrameBusy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

// The frame loop in a 15-bot fight: each frame runs the steps real time calls for, then
// draws once. The figures are real frames and steps a second: steps stay at 100 as long
// as a frame takes less than a tenth of a second.
void BM_FightFrameLoop(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StageBusyScene();
    for (int p = 1; p < PlayerCount; ++p)
        Players[p].isBot = true;
    StepClock_t clock;
    StartStepClock(clock, plat::AppClockSeconds());
    int64_t steps = 0;
    for (auto _ : state) {
        steps += RunDueSteps(clock, plat::AppClockSeconds(), nullptr);
        RenderFrame();
    }
    glFinish();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.SetLabel("15 bots fighting, steps from the real clock");
}
BENCHMARK(BM_FightFrameLoop)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The heads-up layer of the fight alone: argument 1 as the game draws it, in a few composed
// pictures; 0 a picture for every line, as before.
void BM_HeadsUpLayer(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StartFight();
    DrawSavings = state.range(0) != 0;
    for (auto _ : state) {
        DrawHeadsUp();
        glFinish();
    }
    DrawSavings = true;
    state.SetLabel(state.range(0) ? "composed pictures" : "a picture a line");
}
BENCHMARK(BM_HeadsUpLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderFrameBare(benchmark::State& state)
{
    if (!Ready(state))
        return;
    StageBusyScene();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(0, 0, 0, 0, 1, 0, 0, 0, 1);
        glTranslatef(-Players[0].x, -Players[0].y, -(Players[0].z + 2.5f));
        glCallList(DisplayListBase + TerrainListOffset);
        glFlush();
        plat::SwapBuffers(WindowDC);
    }
    glFinish();
    state.SetLabel("clear, terrain list, swap");
}
BENCHMARK(BM_RenderFrameBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

void BM_CompileTerrainList(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        CompileTerrainList();
        glFinish();
    }
}
BENCHMARK(BM_CompileTerrainList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generated Data, with the generated roster followed by a million refused lines.
std::string RefusingDataDir()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "quorvel-bench-refusals";
    const fs::path data = fs::path(QUORVEL_BUILD_DIR) / "Data";
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    for (const char* entry : {"textures", "Skins", "Sounds", "Font.bmp"})
        fs::create_symlink(data / entry, dir / "Data" / entry);
    std::ifstream generated(data / "Enemies.dat", std::ios::binary);
    std::ofstream roster(dir / "Data" / "Enemies.dat", std::ios::binary);
    roster << generated.rdbuf();
    for (int i = 0; i < 1000000; ++i)
        roster << "../x\n";
    return dir.string() + "/";
}

// Argument 0: the generated roster; 1: the same and a million refused lines after it.
void BM_LoadTexturesAndModels(benchmark::State& state)
{
    if (!Ready(state))
        return;
    DataDir = state.range(0) ? RefusingDataDir() : QUORVEL_BUILD_DIR;
    for (auto _ : state) {
        PlayerCount = 1;
        LoadTexturesAndModels();
        glFinish();
        state.PauseTiming();
        glDeleteTextures(TextureCount, TextureNames);
        state.ResumeTiming();
    }
    state.counters["bots"] = PlayerCount - 1;
    if (state.range(0))
        std::filesystem::remove_all(DataDir);
    DataDir = QUORVEL_BUILD_DIR;
}
BENCHMARK(BM_LoadTexturesAndModels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
