// The replay of a demo: thirty seconds of the scripted match with 15 bots, each step
// simulated and every second checked against the recording, without drawing (timedemo
// draws the same steps; the README has its figure). What recording adds to a step, and what
// reading a large demo holds up.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoplay.h"
#include "Zandor_demoread.h"
#include "Zandor_main.h"
#include "Zandor_rec.h"
#include "demo_match.h"

namespace {

constexpr int DemoSeconds = 30;

// Recorded through the console's commands into a folder of the benchmark's own, which is
// gone again, with the config folder it replaced back, once the demo is read.
DemoFile_t RecordedMatch(DemoStatus_t& status)
{
    namespace fs = std::filesystem;
    const char* const previous = std::getenv("QUORVEL_CONFIG_DIR");
    const std::string kept = previous ? previous : "";
    std::string folder = (fs::temp_directory_path() / "quorvel-bench-demo-XXXXXX").string();
    DemoFile_t demo;
    if (!mkdtemp(folder.data())) {
        status = {DemoFault::Unwritable, "no temporary folder"};
        return demo;
    }
    setenv("QUORVEL_CONFIG_DIR", folder.c_str(), 1);
    StartDemoMatch(MaxPlayers);
    ScriptedMatch().Record("bench", DemoSeconds);
    status = ReadDemoFile(DemoPath("bench"), demo);
    if (previous)
        setenv("QUORVEL_CONFIG_DIR", kept.c_str(), 1);
    else
        unsetenv("QUORVEL_CONFIG_DIR");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return demo;
}

void BM_ReplayThirtySecondsOfFifteenBots(benchmark::State& state)
{
    DemoStatus_t status;
    const DemoFile_t demo = RecordedMatch(status);
    if (!status.Ok()) {
        state.SkipWithError(status.message.c_str());
        return;
    }
    for (auto _ : state) {
        status = ReplayDemo(demo, ReplayStep);
        if (!status.Ok()) {
            state.SkipWithError(status.message.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * demo.steps);
    state.counters["steps"] = demo.steps;
}
BENCHMARK(BM_ReplayThirtySecondsOfFifteenBots)->Unit(benchmark::kMillisecond);

// Read at once (its whole time) and in the slices the game reads it in (the longest slice,
// the most a frame waits for it): a crafted demo of 64 MB, all of it seconds in which nothing
// is done (0), which is refused past a day, and a real one of 60 MB of the busiest seconds (1).
double Clock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_ReadHugeDemo(benchmark::State& state)
{
    namespace fs = std::filesystem;
    StartDemoMatch(MaxPlayers);
    const std::string path = (fs::temp_directory_path() / ("quorvel-bench-huge-" + std::to_string(getpid()) + ".dem")).string();
    std::ofstream(path, std::ios::binary) << (state.range(0) == 0 ? IdleDemo(IdleSecondsIn(MaxDemoBytes)) : BusyDemo(1200));
    double worst = 0;
    int slices = 0;
    for (auto _ : state) {
        DemoFile_t demo;
        benchmark::DoNotOptimize(ReadDemoFile(path, demo));
        DemoReader reader;
        reader.Open(path);
        for (bool done = false; !done;) {
            const double before = Clock();
            done = reader.Continue(0.02, Clock);
            worst = std::max(worst, Clock() - before);
            ++slices;
        }
        state.counters["refused"] = !reader.Status().Ok();
    }
    state.counters["worst_slice_ms"] = worst * 1000;
    state.counters["slices"] = static_cast<double>(slices) / static_cast<double>(state.iterations());
    std::error_code ignored;
    fs::remove(path, ignored);
}
BENCHMARK(BM_ReadHugeDemo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A step's record, the state's checksum kept after it, and each hundredth step the second
// written to the working file; the step itself is not run, so that only recording counts.
void BM_RecordStepOfFifteenBots(benchmark::State& state)
{
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "quorvel-bench-record-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    StartDemoMatch(MaxPlayers);
    DemoRecorder recorder;
    const DemoStatus_t started = recorder.Start(folder + "/bench.dem", MatchSeed);
    const StepInput_t step{ButtonMoveForward | ButtonAttack, 0, 0.21f, -0.42f, {}, {}};
    for (auto _ : state)
        if (started.Ok() && !recorder.Record(step))
            break;
    const DemoStatus_t stopped = recorder.Stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!started.Ok() || !stopped.Ok())
        state.SkipWithError((started.message + stopped.message).c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordStepOfFifteenBots)->Unit(benchmark::kMicrosecond);

}  // namespace
