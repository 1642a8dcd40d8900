// Hosting: the server's socket, match and clients are the dedicated server's own units
// (Zandor_svnet, Zandor_svgame), stepped by the frame instead of a loop of their own; the
// game's player is a client like the others, its slot held for its address, so that its
// play is the same predicted play as on any server, with next to no lag.
#include "Zandor_nethost.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "Zandor_cmd.h"
#include "Zandor_con.h"
#include "Zandor_net.h"
#include "Zandor_netgame.h"
#include "Zandor_plr.h"
#include "Zandor_state.h"
#include "Zandor_step.h"
#include "Zandor_svcmd.h"
#include "Zandor_svgame.h"
#include "Zandor_svnet.h"
#include "Zandor_words.h"

namespace {

constexpr int64_t HighestPort = 65535;

// The server while hosting; its steps counted from its first frame on.
bool HostOn = false;
SvNet_t HostServer;
StepClock_t HostClock;

void PrintServerLine(const std::string& line)
{
    ConsolePrint(line, true);
}

// Dropping the clients puts bots in their slots through the match's tables: the tables the
// frame draws are kept as they are.
void CloseServer()
{
    const DemoState_t shown = TakeDemoState();
    CloseServerNet(HostServer);
    ApplyDemoState(shown);
    HostOn = false;
    ConsolePrint("Stopped hosting", true);
}

bool ReadPort(const std::string& text, uint16_t& port)
{
    if (!IsDigits(text) || DigitsValue(text) > HighestPort)
        return false;
    port = static_cast<uint16_t>(DigitsValue(text));
    return true;
}

// The server is bound before anything else changes: a port that is taken leaves the game
// as it was. The single-player match, put aside by the session, is the one the server goes
// on with; the session joins it from a socket whose address the server holds the player's
// slot for. Reconnect still means the last server joined.
CommandResult StartHosting(const Words& w)
{
    uint16_t port = net::DefaultPort;
    if (!w[1].empty() && !ReadPort(w[1], port)) {
        ConsolePrint("The port must be between [0; " + std::to_string(HighestPort) + "]", true);
        return CommandResult::Failed;
    }
    if (GameSessionsForbidden())
        return CommandResult::Failed;
    StopHosting();
    SvNet_t server;
    server.name = PlayerNames[LocalPlayer];
    server.print = PrintServerLine;
    std::string error;
    if (!OpenServerNet(server, {0, port}, error)) {
        ConsolePrint("Cannot host on port " + std::to_string(port) + ": " + error, true);
        return CommandResult::Failed;
    }
    if (NetPlaying())
        EndGameSession("Disconnected");
    const DemoState_t match = TakeDemoState();
    const uint16_t bound = plat::BoundAddress(server.socket).port;
    const std::string joined = GameSession().target;
    StartGameSession(plat::AddressText({plat::LoopbackHost, bound}));
    GameSession().target = joined;
    if (!NetPlaying()) {
        CloseServerNet(server);
        return CommandResult::Failed;
    }
    ContinueGame(MatchSeed, match);
    server.hostSlot = LocalPlayer;
    server.hostAddress = {plat::LoopbackHost, plat::BoundAddress(GameSession().socket).port};
    HostServer = std::move(server);
    HostClock = StepClock_t{};
    HostOn = true;
    ConsolePrint("Hosting on port " + std::to_string(bound), true);
    return CommandResult::Done;
}

// One of the server console's commands, with the words typed after it.
CommandResult RunServerCommandWords(std::string_view name, const Words& w)
{
    if (!HostOn) {
        ConsolePrint("Not hosting", true);
        return CommandResult::Failed;
    }
    std::string line(name);
    for (size_t i = 1; i < w.size() && !w[i].empty(); ++i)
        line += " " + w[i];
    ServerConsole_t console{HostServer};
    RunServerCommand(console, line);
    return CommandResult::Done;
}

// Ahead of the network commands: while hosting, status is the server's.
const Command_t HostCommands[] = {
    {{"host"},        Reach::Match,  nullptr, StartHosting, "   Host [port] - let others join this game;"},
    {{"status"},      Reach::Player, Hosting, [](const Words& w) { return RunServerCommandWords("status", w); }},
    {{"kick"},        Reach::Player, nullptr, [](const Words& w) { return RunServerCommandWords("kick", w); }},
    {{"sv_bots"},     Reach::Player, nullptr, [](const Words& w) { return RunServerCommandWords("sv_bots", w); }},
    {{"sv_snaprate"}, Reach::Player, nullptr, [](const Words& w) { return RunServerCommandWords("sv_snaprate", w); }},
};

}  // namespace

bool Hosting()
{
    return HostOn;
}

uint16_t HostedPort()
{
    return HostOn ? plat::BoundAddress(HostServer.socket).port : 0;
}

void RunHostFrame(double now)
{
    if (!HostOn)
        return;
    const auto ms = static_cast<net::Milliseconds>(std::floor(now * 1000));
    if (!HostClock.running)
        StartStepClock(HostClock, now);
    DrainServerSocket(HostServer, ms);
    for (int due = StepsDue(HostClock, now); due > 0; --due) {
        RunGameStep();
        DropLostClients(HostServer, ms);
        SendSnapshots(HostServer, ms);
    }
    RunNetFrame(now);
    if (!NetPlaying())
        CloseServer();
}

void StopHosting()
{
    if (!HostOn)
        return;
    EndGameSession("Disconnected");
    CloseServer();
}

void AddHostCommands()
{
    AddCommands(HostCommands);
}
