// The dedicated server: the command line, then the match stepped 100 times a second on a
// monotonic clock. Between steps it sleeps in the wait for a datagram, which also answers
// handshakes and queries at once; every step drains the socket, runs the console's lines,
// runs the match, drops silent clients and sends the packets due. The console's lines go to
// standard output, one at a time.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "Zandor_svcmd.h"
#include "Zandor_svgame.h"
#include "Zandor_svinput.h"
#include "Zandor_svnet.h"
#include "Zandor_svopt.h"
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

void RunSteps(SvNet_t& server, ServerConsole_t& console, const ServerOptions_t& options)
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
        RunGameStep();
        DropLostClients(server, time);
        SendDuePackets(server, time);
        nextStep += StepLength;
        if (now - nextStep > MaxStepsBehind * StepLength)
            nextStep = now;
    }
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
    CatchStopRequests();
    SvNet_t server;
    server.name = options.name;
    server.print = PrintConsoleLine;
    if (!OpenServerNet(server, {0, options.port}, error)) {
        std::cerr << "quorvel3d-server: " << error << "\n";
        return 1;
    }
    StartGame(options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr)), options.bots);
    PrintConsoleLine("Quorvel 3D server \"" + server.name + "\" on port " +
                     std::to_string(plat::BoundAddress(server.socket).port) + ", island " +
                     std::to_string(GameSeed()) + ", " + std::to_string(GameBots()) + " bot(s)");
    ServerConsole_t console{server};
    if (!options.execFile.empty())
        RunServerCommand(console, "exec " + options.execFile);
    StartConsoleInput();
    RunSteps(server, console, options);
    CloseServerNet(server);
    PrintConsoleLine("Server ended after " + std::to_string(GameStep()) + " steps");
    return 0;
}
