// What config.cfg adds to start-up at its worst: a file at the 64 KB limit, every line
// a binding, read and run; a file whose one line runs it eight times, to exec's budget;
// and the text written at the end with every key bound.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_gamecmd.h"
#include "Zandor_input.h"

namespace {

// A folder of the benchmark's own, never the player's, removed when the program ends
// (a benchmark function runs several times); the game's commands to run its files.
struct BenchConfigFolder {
    std::filesystem::path path;
    BenchConfigFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-config-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
        setenv("QUORVEL_CONFIG_DIR", path.c_str(), 1);
        AddGameCommands();  // as start-up adds them
    }
    ~BenchConfigFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    BenchConfigFolder(const BenchConfigFolder&) = delete;
    BenchConfigFolder& operator=(const BenchConfigFolder&) = delete;
};

const std::filesystem::path& ConfigFolderOfTheBenchmark()
{
    static const BenchConfigFolder folder;
    return folder.path;
}

void BM_ReadConfigAtTheLimit(benchmark::State& state)
{
    const std::filesystem::path& folder = ConfigFolderOfTheBenchmark();
    std::string text;
    while (text.size() + 16 <= CommandFileLimit)
        text += "bind f +forward\n";
    std::ofstream(folder / ConfigFileName, std::ios::binary) << text;
    InitKeyTable();
    ConsoleBuffer.count = 0;
    ReadConfig();
    if (ConsoleBuffer.count != 0 || BindingTable[FindKey("f")].command != "+forward  ") {
        state.SkipWithError(("config.cfg was not run: " + ConsoleBuffer.lines[0]).c_str());
        return;
    }
    for (auto _ : state) {
        ReadConfig();
        ConsoleBuffer.count = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadConfigAtTheLimit)->Unit(benchmark::kMillisecond);

void BM_ReadConfigFanOutToTheBudget(benchmark::State& state)
{
    const std::filesystem::path& folder = ConfigFolderOfTheBenchmark();
    std::string line = "exec config.cfg";
    for (int i = 1; i < 8; ++i)
        line += "; exec config.cfg";
    std::ofstream(folder / ConfigFileName, std::ios::binary) << line << "\n";
    InitKeyTable();
    for (auto _ : state) {
        ConsoleBuffer.count = 0;
        ReadConfig();
    }
    const std::string last = ConsoleBuffer.count ? ConsoleBuffer.lines[ConsoleBuffer.count - 1] : "";
    if (last.rfind("exec stopped after", 0) != 0)
        state.SkipWithError(("the budget did not end it: " + last).c_str());
}
BENCHMARK(BM_ReadConfigFanOutToTheBudget)->Unit(benchmark::kMillisecond);

void BM_ConfigTextEveryKeyBound(benchmark::State& state)
{
    InitKeyTable();
    for (Key_t& key : BindingTable)
        if (!key.name.empty())
            key.command = "say bound here";
    std::vector<std::string> notSaved;
    for (auto _ : state) {
        notSaved.clear();
        benchmark::DoNotOptimize(ConfigText(notSaved));
    }
}
BENCHMARK(BM_ConfigTextEveryKeyBound)->Unit(benchmark::kMicrosecond);

}  // namespace
