// The dedicated server: the command line, the bots' names from the game's roster beside the
// program, then the match stepped 100 times a second on a monotonic clock. Between steps it
// sleeps in the wait for a datagram, which also answers handshakes and queries at once;
// every step drains the socket, runs the console's lines, runs the match, drops silent
// clients and sends the snapshots due. The console's lines go to standard output, one at a
// time.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Zandor_plr.h"
#include "Zandor_svcmd.h"
#include "Zandor_svgame.h"
#include "Zandor_svinput.h"
#include "Zandor_svnet.h"
#include "Zandor_svopt.h"
#include "Zandor_svroster.h"
#include "Zandor_svstop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration StepLength = std::chrono::milliseconds(10);
// A stall of more steps than this is not caught up: the steps start counting afresh.
constexpr int MaxStepsBehind = 10;

net::Milliseconds NetTime(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

void PrintConsoleLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// How long the steps took (the match's step and the snapshots sent after it), in
// microseconds: counts by length, the last bucket holding every longer one.
struct StepTimes_t {
    std::array<uint64_t, 10'000> counts{};
    uint64_t steps = 0;
    void Add(Clock::duration length)
    {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
        counts[static_cast<size_t>(std::clamp<int64_t>(us, 0, counts.size() - 1))] += 1;
        steps += 1;
    }
    // The length the given share of the steps took at most.
    size_t Percentile(double share) const
    {
        uint64_t seen = 0;
        for (size_t us = 0; us < counts.size(); ++us)
            if ((seen += counts[us]) >= share * static_cast<double>(steps))
                return us;
        return counts.size() - 1;
    }
};

void RunSteps(SvNet_t& server, ServerConsole_t& console, const ServerOptions_t& options, StepTimes_t& times)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = options.seconds > 0 ? start + std::chrono::seconds(options.seconds)
                                                      : Clock::time_point::max();
    Clock::time_point nextStep = start;
    while (!StopRequested() && !console.quit) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return;
        if (now < nextStep) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextStep - now);
            if (plat::WaitForDatagram(server.socket, static_cast<int>(wait.count())))
                DrainServerSocket(server, NetTime(Clock::now()));
            continue;
        }
        const net::Milliseconds time = NetTime(now);
        DrainServerSocket(server, time);
        for (const std::string& line : TakeConsoleLines())
            RunServerCommand(console, line);
        const Clock::time_point stepStart = Clock::now();
        RunGameStep();
        DropLostClients(server, time);
        SendSnapshots(server, time);
        times.Add(Clock::now() - stepStart);
        nextStep += StepLength;
        if (now - nextStep > MaxStepsBehind * StepLength)
            nextStep = now;
    }
}

// The game's roster in the Data folder beside the program (its link resolved): the bots'
// names, or none (then they are numbered) with the reason printed.
std::vector<std::string> BotRoster(const char* program)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(program, error).parent_path();
    std::vector<std::string> names;
    std::string reason;
    if (!ReadBotRoster((folder / "Data" / "Enemies.dat").string(), MaxBots, names, reason))
        PrintConsoleLine("No bot roster (" + reason + "): the bots are numbered");
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    ServerOptions_t options;
    std::string error;
    if (!ReadServerOptions(arguments, options, error)) {
        std::cerr << "quorvel3d-server: " << error << "\n" << ServerUsage();
        return 2;
    }
    if (options.help) {
        std::cout << ServerUsage();
        return 0;
    }
#ifdef _WIN32
    // Linux catches its signals to end as the program loads (Zandor_svstart.cpp).
    CatchStopRequests();
#endif
    SvNet_t server;
    server.name = options.name;
    server.print = PrintConsoleLine;
    if (!OpenServerNet(server, {0, options.port}, error)) {
        std::cerr << "quorvel3d-server: " << error << "\n";
        return 1;
    }
    StartGame(options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr)), options.bots,
              BotRoster(argv[0]));
    PrintConsoleLine("Quorvel 3D server \"" + server.name + "\" on port " +
                     std::to_string(plat::BoundAddress(server.socket).port) + ", island " +
                     std::to_string(GameSeed()) + ", " + std::to_string(GameBots()) + " bot(s)");
    ServerConsole_t console{server};
    if (!options.execFile.empty())
        RunServerCommand(console, "exec " + options.execFile);
    StartConsoleInput();
    StepTimes_t times;
    RunSteps(server, console, options, times);
    CloseServerNet(server);
    PrintConsoleLine("Steps took " + std::to_string(times.Percentile(0.5)) + " us at the median, " +
                     std::to_string(times.Percentile(0.99)) + " us at the 99th percentile, " +
                     std::to_string(times.Percentile(1.0)) + " us at worst");
    PrintConsoleLine("Server ended after " + std::to_string(GameStep()) + " steps");
    return 0;
}
