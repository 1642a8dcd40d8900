// Start-up: from process start to the first presented frame, the game against the floor
// (startup_floor: an SDL window with a GL context, cleared and swapped once). Each
// repetition starts both once, one after the other, so that both see the same machine;
// the time is the game's, the counters carry both and their ratio. The programs run with
// first_frame preloaded, which reports the moment of the first swap and ends the program.
// Sound is left to the machine's own device (none under Xvfb on a server), and the GL
// shader cache lives in a folder of the benchmark's, warmed by one start of each first.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A folder of the benchmark's own, gone when the program ends.
struct TempFolder {
    TempFolder() : path((std::filesystem::temp_directory_path() / ("quorvel_startup_cache_" + std::to_string(getpid()))).string())
    {
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& CacheDir()
{
    static const TempFolder folder;
    return folder.path;
}

// The child's environment: ours without a chosen sound driver, plus the preload, the
// report descriptor and the cache folder.
std::vector<std::string> ChildEnvironment(int reportFd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("SDL_AUDIODRIVER=") && !entry.starts_with("LD_PRELOAD=") &&
            !entry.starts_with("XDG_CACHE_HOME="))
            env.push_back(entry);
    }
    env.push_back("LD_PRELOAD=" QUORVEL_FIRST_FRAME_LIB);
    env.push_back("QUORVEL_FIRST_FRAME_FD=" + std::to_string(reportFd));
    env.push_back("XDG_CACHE_HOME=" + CacheDir());
    return env;
}

// Seconds from the spawn to the first presented frame; negative when the program ended
// without presenting one.
double SecondsToFirstFrame(const char* program)
{
    int report[2];
    if (pipe(report) != 0)
        return -1;
    std::vector<std::string> env = ChildEnvironment(report[1]);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const long long start = MonotonicNanoseconds();
    pid_t child = 0;
    const int failed = posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; !failed && (n = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    if (failed)
        return -1;
    waitpid(child, nullptr, 0);
    if (text.empty())
        return -1;
    return static_cast<double>(std::atoll(text.c_str()) - start) * 1e-9;
}

void BM_StartUp(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: start an X server (Xvfb is enough) to measure the start-up");
        return;
    }
    static const bool warmed = SecondsToFirstFrame(QUORVEL_FLOOR_PROGRAM) > 0 && SecondsToFirstFrame(QUORVEL_GAME_PROGRAM) > 0;
    if (!warmed) {
        state.SkipWithError("the game or the floor program presented no frame");
        return;
    }
    double game = 0, floor = 0;
    for (auto _ : state) {
        floor = SecondsToFirstFrame(QUORVEL_FLOOR_PROGRAM);
        game = SecondsToFirstFrame(QUORVEL_GAME_PROGRAM);
        if (game <= 0 || floor <= 0) {
            state.SkipWithError("a start presented no frame");
            return;
        }
        state.SetIterationTime(game);
    }
    state.counters["floor_ms"] = floor * 1000;
    state.counters["game_ms"] = game * 1000;
    state.counters["ratio"] = game / floor;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
