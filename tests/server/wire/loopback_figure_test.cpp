// The loopback figure: the server program and fifteen clients made of the client's match
// core, each on a socket of its own, on 127.0.0.1 with 50 ms of delay, 10 ms of jitter and
// 2 % loss each way on the clients' links, for a minute of the clock. The figures are
// printed and kept as the test's properties; the server's step times are its own. The
// prediction error and the corrections are the machine's as much as the game's: a client
// process held up by the system misses its steps' inputs and is corrected. They are
// printed here and held to their bounds on the virtual clock (tests/netgame), where the
// link is all there is between the clients and the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net_match.h"
#include "server_process.h"
#include "wire_client.h"

namespace {

using wiretest::WireClient_t;

constexpr int Clients = 15;
constexpr double Minute = 60;
constexpr double Patience = 30;
constexpr net::LinkSettings_t Link = {50, 10, 0.02, 0, 0};

float Percentile(std::vector<float> values, double share)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

TEST(LoopbackFigure, FifteenClientsOnALaggingLossyLinkForAMinute)
{
    ASSERT_FALSE(wiretest::ServerProgram().empty()) << "QUORVEL_SERVER names no server program";
    wiretest::ServerProcess server(wiretest::ServerRunner(), wiretest::ServerProgram(),
                                   {"--port", "0", "--bots", "15", "--seed", "1999"});
    const int port = server.WaitForPort(Patience);
    ASSERT_NE(port, 0) << "the server printed no port";
    const plat::NetAddress_t address = {plat::LoopbackHost, static_cast<uint16_t>(port)};

    std::vector<std::unique_ptr<WireClient_t>> owned;
    std::vector<WireClient_t*> clients;
    for (int c = 0; c < Clients; ++c) {
        owned.push_back(std::make_unique<WireClient_t>());
        clients.push_back(owned.back().get());
        const std::string name = std::string("P").append(std::to_string(c));
        ASSERT_TRUE(wiretest::StartWireClient(*clients.back(), name, address, Link, 100 + c,
                                              c % 2 ? netgame::HuntingPlayer() : netgame::ScriptedPlayer(c)));
    }
    const auto allConnected = [&] {
        return std::ranges::all_of(clients, [](const WireClient_t* c) { return c->connected && !c->ended; });
    };
    ASSERT_TRUE(wiretest::RunClientsUntil(clients, Patience, allConnected)) << "not every client got in";

    struct Start_t {
        uint64_t up, down;
        int corrections;
    };
    std::vector<Start_t> before;
    for (const WireClient_t* c : clients)
        before.push_back({c->client.stats.bytesUp, c->client.stats.bytesDown, c->client.stats.corrections});
    const net::Milliseconds from = wiretest::WallTime();
    wiretest::RunClientsUntil(clients, Minute + 1, [&] { return wiretest::WallTime() - from >= Minute * 1000; });
    const double seconds = static_cast<double>(wiretest::WallTime() - from) / 1000;

    EXPECT_TRUE(allConnected()) << "a client lost its connection";
    std::vector<float> errors;
    int mismatches = 0;
    double worstDown = 0, worstUp = 0, worstCorrections = 0, allCorrections = 0;
    for (size_t c = 0; c < clients.size(); ++c) {
        const ClStats_t& stats = clients[c]->client.stats;
        errors.insert(errors.end(), stats.predictedErrors.begin(), stats.predictedErrors.end());
        mismatches += stats.checksumMismatches;
        worstDown = std::max(worstDown, static_cast<double>(stats.bytesDown - before[c].down) * 8 / seconds / 1000);
        worstUp = std::max(worstUp, static_cast<double>(stats.bytesUp - before[c].up) * 8 / seconds / 1000);
        const double corrections = (stats.corrections - before[c].corrections) * 60 / seconds;
        worstCorrections = std::max(worstCorrections, corrections);
        allCorrections += corrections;
        EXPECT_EQ(stats.malformed, 0) << clients[c]->name;
    }
    for (WireClient_t* c : clients)
        wiretest::CloseWireClient(*c);
    EXPECT_EQ(server.Finish(Patience), 0);
    std::string stepTimes;
    for (const std::string& line : server.lines)
        if (line.starts_with("Steps took "))
            stepTimes = line;

    const float p99 = Percentile(errors, 0.99);
    std::printf("loopback figure over %.1f s: %d clients connected, %d checksum mismatches, prediction error p99 "
                "%.4f units over %zu snapshots, corrections above one unit at most %.1f/min (%.1f/min on average), downstream at most "
                "%.1f kbit/s, upstream at most %.1f kbit/s per client; server: %s\n",
                seconds, static_cast<int>(std::ranges::count_if(clients, [](auto* c) { return c->connected; })),
                mismatches, p99, errors.size(), worstCorrections, allCorrections / Clients, worstDown, worstUp, stepTimes.c_str());
    ::testing::Test::RecordProperty("prediction_error_p99", std::to_string(p99));
    ::testing::Test::RecordProperty("downstream_kbit_s", std::to_string(worstDown));
    ::testing::Test::RecordProperty("upstream_kbit_s", std::to_string(worstUp));
    ::testing::Test::RecordProperty("server_steps", stepTimes);
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(errors.empty());
    EXPECT_LE(worstDown, 130);
    EXPECT_LE(worstUp, 40);
    EXPECT_FALSE(stepTimes.empty()) << "the server did not print its step times";
}

}  // namespace
