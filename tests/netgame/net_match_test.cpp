// A networked match on modelled links, end to end through the real handshake, connections,
// server and clients: what reaches the server is what the players did, step for step, and
// what the players see keeps close to the server's match within the link's budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Zandor_match.h"
#include "Zandor_sim.h"
#include "net_match.h"

namespace netgame {

namespace {

constexpr net::Milliseconds Second = 1000;

// Takes a copy so that it can sort and leave the caller's order alone. No values give 0.
float Percentile(std::vector<float> values, double share)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    // For 200 values a share of 0.99 picks index 198. A share of 1 would point one past the end,
    // and the limit turns it into the largest value, which is how the printed maximum is found.
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// The server's state at step, stepped on through the sim alone with the human's inputs as
// they were gathered: the checksum after every whole second.
std::map<uint32_t, uint32_t> Replay(const DemoState_t& start, uint32_t step, uint32_t last, int slot,
                                    const std::map<uint32_t, InputStep_t>& gathered)
{
    // The sim's calls name no match: they work on one state for the whole process, which this
    // overwrites with the kept one.
    ApplyDemoState(start);
    std::map<uint32_t, uint32_t> checksums;
    // The kept state was taken after its step had run, so the first step to play is the one after
    // it.
    for (uint32_t s = step + 1; s <= last; ++s) {
        SlotInputs_t inputs;
        // Only the human's slot is given an input. A step that was never gathered makes at()
        // throw, so a gap cannot pass as a still step.
        inputs[slot] = ToStepInput(gathered.at(s));
        RunStep(inputs);
        if (s % 100 == 0)
            checksums[s] = SimulationChecksum();
    }
    return checksums;
}

}  // namespace

TEST(NetMatch, OnAPerfectLinkTheServerPlaysTheInputsAsTheSimAloneDoes)
{
    NetMatch_t match;
    StartMatch(match);
    constexpr uint32_t From = 300, Last = 2000;
    // Has to be set before the clock reaches that step, since the server keeps states only as it
    // runs them.
    match.keepStates = {From};
    AddClient(match, "Player 1", {}, ScriptedPlayer(0));
    RunFor(match, 3 * Second);
    // Inputs that came late while the client was joining are set aside, and only those after the
    // first three seconds count.
    const uint32_t lateBefore = SvStatus(match.server)[MaxBots].lateInputs;
    // 1700 steps of 10 ms, which takes the server from step 300 to step 2000.
    RunFor(match, (Last - From) * 10);
    ASSERT_GE(match.server.step, Last);
    const NetClient_t& client = match.clients[0];
    // The bots fill the first slots, so the first human gets the one after them.
    ASSERT_EQ(client.client.slot, MaxBots);
    EXPECT_EQ(SvStatus(match.server)[MaxBots].lateInputs, lateBefore) << "every input came in time";
    const std::map<uint32_t, uint32_t> replayed = Replay(match.states.at(From), From, Last, client.client.slot, client.gathered);
    for (const auto& [step, checksum] : replayed)
        EXPECT_EQ(match.checksums.at(step), checksum) << "second at step " << step;
    // 17 checksums, at steps 400 to 2000. Without this an empty replay would pass, because the
    // loop above would compare nothing.
    EXPECT_EQ(replayed.size(), (Last - From) / 100);
}

TEST(NetMatch, SixteenPlayersOnAnOrdinaryLinkStayWithinTheBudget)
{
    NetMatch_t match;
    StartMatch(match);
    const net::LinkSettings_t link = {50, 10, 0.02, 0, 0};
    AddClient(match, "Scripted A", link, ScriptedPlayer(0));
    AddClient(match, "Scripted B", link, ScriptedPlayer(1));
    AddClient(match, "Hunter A", link, HuntingPlayer());
    AddClient(match, "Hunter B", link, HuntingPlayer());
    // Time for the handshakes to finish before anything is measured; the counters read next are
    // the baseline that is subtracted later.
    RunFor(match, 2 * Second);
    std::vector<ClStats_t> before;
    std::array<uint32_t, MaxPlayers> lateBefore{};
    std::array<uint64_t, MaxPlayers> sentBefore{};
    for (const NetClient_t& client : match.clients) {
        ASSERT_TRUE(client.connected);
        // Kept in the order of match.clients, while the server's two counts are kept by slot. The
        // loop below has to use c for the one and client.slot for the other.
        before.push_back(client.client.stats);
        lateBefore[client.client.slot] = SvStatus(match.server)[client.client.slot].lateInputs;
        sentBefore[client.client.slot] = SvStatus(match.server)[client.client.slot].bytesOut;
    }
    const uint32_t stepBefore = match.server.step;
    // Two minutes: over one, the drawn error's 99th percentile turns on how many blasts four
    // humans happen to walk into.
    constexpr double Seconds = 120;
    RunFor(match, static_cast<net::Milliseconds>(Seconds * Second));
    // Two minutes are 12000 steps, and the share of late inputs is taken of these.
    const uint32_t steps = match.server.step - stepBefore;
    EXPECT_EQ(std::ranges::count_if(SvStatus(match.server), [](const SvSlotStatus_t& s) { return s.present; }), MaxPlayers);
    EXPECT_LE(match.largestDatagram, net::MaxPayloadBytes);
    // The prediction error is judged over every human's snapshots together: a player who
    // walks into the crowd meets more blasts it cannot foresee than one who keeps out of it.
    std::vector<float> allDrawn, allPredicted;
    for (size_t c = 0; c < match.clients.size(); ++c) {
        const Client_t& client = match.clients[c].client;
        const ClStats_t& stats = client.stats;
        // The error lists run from the start of the match, so skipping as many entries as there
        // were before leaves the measured two minutes.
        const std::vector<float> drawn(stats.drawnErrors.begin() + static_cast<ptrdiff_t>(before[c].drawnErrors.size()),
                                       stats.drawnErrors.end());
        const std::vector<float> predicted(
            stats.predictedErrors.begin() + static_cast<ptrdiff_t>(before[c].predictedErrors.size()),
            stats.predictedErrors.end());
        // The limit of 0.5 % allows 60 late inputs in 12000 steps.
        const double late = 100.0 * (SvStatus(match.server)[client.slot].lateInputs - lateBefore[client.slot]) / steps;
        // Scaled to a minute, so the limit of 15 allows 30 corrections in the two minutes.
        const double corrections = (stats.corrections - before[c].corrections) * 60 / Seconds;
        // Bytes to kilobits a second: the limit of 130 is 1,950,000 bytes over the two minutes,
        // and the 40 for the way up is 600,000.
        const double down = (stats.bytesDown - before[c].bytesDown) * 8 / 1000.0 / Seconds;
        const double up = (stats.bytesUp - before[c].bytesUp) * 8 / 1000.0 / Seconds;
        std::printf("%-10s slot %2d: late inputs %.2f %%, error p99 drawn %.3f predicted %.3f (max %.2f), "
                    "corrections > 1 unit %.1f/min, down %.1f kbit/s, up %.1f kbit/s, lead %d, ping %d ms, "
                    "mismatches %d, respawns awaited %d\n",
                    match.clients[c].name.c_str(), client.slot, late, Percentile(drawn, 0.99), Percentile(predicted, 0.99),
                    Percentile(predicted, 1), corrections, down, up, SvStatus(match.server)[client.slot].lead,
                    SvStatus(match.server)[client.slot].pingMs, stats.checksumMismatches,
                    stats.awaitedSpawns - before[c].awaitedSpawns);
        // Not reduced by the earlier count, so a mismatch or a malformed message while joining
        // fails the test as well.
        EXPECT_EQ(stats.checksumMismatches, 0);
        EXPECT_EQ(stats.malformed, 0);
        EXPECT_LE(late, 0.5);
        EXPECT_LE(corrections, 15);
        EXPECT_LE(down, 130);
        EXPECT_LE(up, 40);
        // 4800 measured snapshots out of the 6000 that are sent when one goes every second step.
        EXPECT_GE(drawn.size(), static_cast<size_t>(Seconds * 40)) << "most snapshots arrive and are measured";
        allDrawn.insert(allDrawn.end(), drawn.begin(), drawn.end());
        allPredicted.insert(allPredicted.end(), predicted.begin(), predicted.end());
    }
    std::printf("all humans' snapshots: error drawn p50 %.3f p99 %.3f, predicted p99 %.3f\n", Percentile(allDrawn, 0.5),
                Percentile(allDrawn, 0.99), Percentile(allPredicted, 0.99));
    EXPECT_LE(Percentile(allPredicted, 0.99), 0.5);
    EXPECT_LE(Percentile(allDrawn, 0.99), 0.5) << "where the players see themselves";
    const int slot = match.clients[0].client.slot;
    // One snapshot for every two steps, the rate at which this match runs. Another snapshot rate
    // would need another divisor for the average to be right.
    const double snapshots = steps / 2.0;
    // The last size is the newest snapshot written with no earlier one to build on, to set beside
    // the average of what was really sent.
    std::printf("largest datagram %zu bytes; snapshot messages to slot %d: %.0f bytes on average, %zu bytes whole\n",
                match.largestDatagram, slot, (SvStatus(match.server)[slot].bytesOut - sentBefore[slot]) / snapshots,
                WriteSnapshot(match.server.clients[slot].sent.back(), nullptr).size());
}

TEST(NetMatch, AfterAPartitionEveryClientIsBackInStepWithinASecond)
{
    NetMatch_t match;
    StartMatch(match);
    const net::LinkSettings_t link = {50, 10, 0.02, 0, 0};
    AddClient(match, "Scripted", link, ScriptedPlayer(0));
    AddClient(match, "Hunter", link, HuntingPlayer());
    RunFor(match, 5 * Second);
    for (NetClient_t& client : match.clients) {
        // Both directions are cut at the same moment, so neither side hears the other for three
        // seconds.
        net::CutLink(client.up, match.now, 3 * Second);
        net::CutLink(client.down, match.now, 3 * Second);
    }
    // Three seconds of silence and one to recover in, which is the second the test's name speaks
    // of.
    RunFor(match, 4 * Second);
    std::array<uint32_t, MaxPlayers> late{};
    for (const NetClient_t& client : match.clients) {
        const Client_t& cl = client.client;
        ASSERT_FALSE(cl.received.empty());
        // The latest snapshot is no older than the link's one-way time and an interval.
        EXPECT_GE(cl.received.back().step + 8, match.server.step) << client.name;
        // An input has to reach the server before its step is run, so a client that is not ahead
        // would be late with every one.
        EXPECT_GE(cl.step, match.server.step) << client.name << " runs ahead of the server again";
        EXPECT_FALSE(client.connection.ended);
        // The silence itself made inputs late. The count is noted once the client has recovered,
        // and the next two seconds may not add to it.
        late[cl.slot] = SvStatus(match.server)[cl.slot].lateInputs;
    }
    RunFor(match, 2 * Second);
    for (const NetClient_t& client : match.clients) {
        EXPECT_EQ(SvStatus(match.server)[client.client.slot].lateInputs, late[client.client.slot]) << client.name;
        EXPECT_EQ(client.client.stats.checksumMismatches, 0);
        EXPECT_EQ(client.client.stats.malformed, 0);
    }
}

// One client a second into its match, on a short clean link.
class OneClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartMatch(match);
        AddClient(match, "Player 1", {10, 0, 0, 0, 0}, ScriptedPlayer(0));
        RunFor(match, Second);
        // A fatal failure in SetUp keeps the test's body from running, so the tests can take a
        // connected client for granted.
        ASSERT_TRUE(match.clients[0].connected);
    }
    NetMatch_t match;
};

TEST_F(OneClient, APacketWithAWrongTokenChangesNothing)
{
    NetClient_t& client = match.clients[0];
    // A copy of the client's own connection, so the token is the only thing wrong with the packet.
    // Flipping some of its bits is bound to give a different value.
    net::Connection_t forger = client.connection;
    forger.token ^= 0x5a5a;
    // The steps begin right after the server's present one, so they would be queued and turn the
    // player if the packet were taken.
    InputPacket_t packet{0, match.server.step + 1, std::vector<InputStep_t>(MaxInputSteps, InputStep_t{ButtonAttack, 0, 99, 0, 3, {}, {}})};
    Server_t before = match.server;
    const uint32_t checksum = SvChecksum(before);
    const net::Connection_t connectionBefore = match.peers.begin()->second.connection;
    // Handed straight to the server with the clock standing still, so any difference found below
    // comes from this packet alone.
    ServerTakes(match, {client.address, net::BuildPacket(forger, WriteInputPacket(packet))});
    EXPECT_EQ(match.peers.begin()->second.connection, connectionBefore);
    const SvClient_t& now = match.server.clients[client.client.slot];
    const SvClient_t& then = before.clients[client.client.slot];
    EXPECT_EQ(now.queued.size(), then.queued.size());
    EXPECT_EQ(now.received, then.received);
    // Not even the count of bytes received may move.
    EXPECT_EQ(now.bytesIn, then.bytesIn);
    EXPECT_EQ(SvChecksum(match.server), checksum);
}

// The others as the client draws them just as its latest snapshot came, against the
// snapshot intervals behind it: exactly one of them, since the link loses nothing.
int IntervalsDrawnBehind(const Client_t& client)
{
    const Snapshot_t& latest = client.received.back();
    // The rate is in snapshots a second and there are 100 steps in one, so at 25 the snapshots are
    // 4 steps apart.
    const int steps = 100 / latest.snapshotRate;
    for (int intervals = 1; intervals <= 8; ++intervals) {
        // Looks for the snapshot that many intervals before the latest. If the client no longer
        // keeps it, the answer is 0, which matches no expected delay.
        const auto at = std::ranges::find(client.received, latest.step - intervals * steps, &Snapshot_t::step);
        if (at == client.received.end())
            return 0;
        bool same = true;
        for (int p = 0; p < MaxPlayers; ++p) {
            // The client's own player is left out because it is predicted, not drawn from old
            // snapshots.
            if (p == client.slot || !at->players[p].present)
                continue;
            const PlayerSlot then = PlayerOf(at->players[p], false);
            const DrawnPlayer_t drawn = ClDrawnPlayer(client, p, client.latestArrival);
            same = same && std::hypot(drawn.x - then.x, drawn.y - then.y, drawn.z - then.z) < 1e-3f;
        }
        // The smallest delay that fits is returned, so the answer means something only while some
        // of the others are moving: players standing still would fit at 1.
        if (same)
            return intervals;
    }
    return 0;
}

TEST_F(OneClient, AChangedSnapshotRateReachesTheClientsDrawing)
{
    // The reference stays good because no client is added after it is taken.
    const Client_t& client = match.clients[0].client;
    EXPECT_EQ(IntervalsDrawnBehind(client), InterpolationSnapshots) << "at the rate the match began with";
    for (const int rate : {25, HighestSnapRate, LowestSnapRate}) {
        SCOPED_TRACE(rate);
        match.server.settings.snapRate = rate;  // what sv_snaprate does
        // A second is long enough for the snapshots sent at the old rate to fall behind what the
        // client is drawing.
        RunFor(match, Second);
        ASSERT_TRUE(match.clients[0].connected);
        EXPECT_EQ(client.received.back().snapshotRate, rate);
        // Compares the newest two snapshots: at 25 a second they must be 4 steps apart, which
        // shows that the server really changed its pace and not just the number it sends.
        EXPECT_EQ(client.received.back().step - client.received.end()[-2].step, static_cast<uint32_t>(100 / rate));
        EXPECT_EQ(IntervalsDrawnBehind(client), InterpolationSnapshots);
    }
}

TEST_F(OneClient, AnInputFloodKeepsAtMostTheQueuedStepsAndTheMatchGoesOn)
{
    NetClient_t& client = match.clients[0];
    const int slot = client.client.slot;
    for (uint32_t i = 0; i < 5000; ++i) {
        // The first step jumps on by 7 each time and wraps after 4000, so the packets ask for
        // steps up to 40 seconds ahead. Those that follow one another overlap when they hold more
        // than 7 steps, and after 4000 packets the offsets come round again.
        InputPacket_t packet{0, match.server.step + 1 + (i * 7) % 4000,
                             std::vector<InputStep_t>(MaxInputSteps, InputStep_t{ButtonMoveForward, 0, 5, 0, 3, {}, {}})};
        // Sent on the client's own connection, so the packets get past the token and it is the
        // queue's limit that is tested.
        ServerTakes(match, {client.address, net::BuildPacket(client.connection, WriteInputPacket(packet))});
        ASSERT_LE(match.server.clients[slot].queued.size(), MaxQueuedSteps);
        // The server gets one step for every 100 packets, 50 in the whole flood, so the queue is
        // filled far faster than it is used up.
        if (i % 100 == 0)
            RunFor(match, 10);
    }
    const uint32_t step = match.server.step;
    RunFor(match, Second);
    // A second is 100 steps, and the check leaves one to spare.
    EXPECT_GE(match.server.step, step + 99);
    EXPECT_LE(match.server.clients[slot].queued.size(), MaxQueuedSteps);
}

}  // namespace netgame
