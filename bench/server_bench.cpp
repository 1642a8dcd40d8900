// The server's round of a step: every client's input packet taken (one each two steps, as
// they come at 50 a second), the step, and at the snapshot rate each client's snapshot
// against the one it acknowledged; with fifteen clients and a bot, and with sixteen bots.
#include <benchmark/benchmark.h>

#include <string>

#include "Zandor_sv.h"

namespace {

void ServerStep(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    Server_t server;
    SvSettings_t settings;
    settings.seed = 1999;
    settings.bots = MaxPlayers;
    SvStart(server, settings);
    std::vector<int> slots;
    for (int c = 0; c < clients; ++c)
        slots.push_back(SvJoin(server, "Client " + std::to_string(c)).slot);
    InputStep_t step;
    step.held = ButtonMoveForward | ButtonAttack;
    step.dx = 3;
    step.sensitivity = 5;
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (server.step % 2 == 0)
            for (int slot : slots)
                SvTakeMessage(server, slot,
                              WriteInputPacket({server.clients[slot].sent.empty() ? 0 : server.clients[slot].sent.back().step,
                                                server.step + 1, {step, step, step, step}}));
        SvRunStep(server);
        if (SvSnapshotDue(server))
            for (int slot : slots)
                for (const std::vector<uint8_t>& message : SvSnapshotMessages(server, slot))
                    bytes += message.size();
    }
    state.counters["snapshot bytes/step"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(ServerStep)->Arg(0)->Arg(15)->Unit(benchmark::kMicrosecond);

}  // namespace
