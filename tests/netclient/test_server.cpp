/*
 * Runs a server's client table on a loopback socket over the single global match, on a clock the
 * caller supplies. The first server opened starts the match, and each open server is listed. A
 * round reads one server's datagrams, then runs the steps due and sends snapshots for all listed
 * servers that are not silent, so the schedule is shared between them.
 */
#include "test_server.h"

#include <algorithm>
#include <vector>

#include "Zandor_svgame.h"

namespace {

constexpr uint32_t TestSeed = 1999;
constexpr net::Milliseconds StepMilliseconds = 10;
const std::vector<std::string> TestRoster = {"Alpha", "Bravo", "Charlie"};

// The match steps on one schedule, whichever server's round comes first.
std::vector<TestServer_t*> OpenServers;
bool Started = false;
net::Milliseconds NextStep = 0;

}  // namespace

bool StartTestServer(TestServer_t& server, std::string& error)
{
    if (OpenServers.empty()) {
        StartGame(TestSeed, static_cast<int>(TestRoster.size()), TestRoster);
        Started = false;
    }
    server.net.name = "Test server";
    // The callback and OpenServers both refer to the server by address, so it must not move while
    // open.
    server.net.print = [&server](const std::string& line) { server.printed.push_back(line); };
    if (!OpenServerNet(server.net, {plat::LoopbackHost, 0}, error))
        return false;
    server.address = plat::BoundAddress(server.net.socket);
    OpenServers.push_back(&server);
    return true;
}

void StopTestServer(TestServer_t& server)
{
    // A server that never opened, or was already stopped, is not listed and is left alone.
    if (std::erase(OpenServers, &server) > 0)
        CloseServerNet(server.net);
}

void ServeRound(TestServer_t& server, net::Milliseconds now)
{
    if (server.silent)
        return;
    DrainServerSocket(server.net, now);
    if (!Started) {
        Started = true;
        // The schedule begins at the first round's time: with a first round at 1001, a round at
        // 1025 runs the steps of 1011 and 1021.
        NextStep = now;
    }
    for (; NextStep <= now; NextStep += StepMilliseconds) {
        RunGameStep();
        for (TestServer_t* open : OpenServers) {
            if (open->silent)
                continue;
            DropLostClients(open->net, now);
            SendSnapshots(open->net, now);
        }
    }
}

std::string TestServerTarget(const TestServer_t& server)
{
    return plat::AddressText(server.address);
}

std::vector<int> FillTestMatch()
{
    std::vector<int> slots;
    std::string refusal;
    for (int slot; (slot = JoinGame("Filler", refusal)) >= 0;)
        slots.push_back(slot);
    return slots;
}
