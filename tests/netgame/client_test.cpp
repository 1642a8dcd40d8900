// The client's side against snapshots made by hand: corrections eased out or drawn at once,
// the own respawn left to the server, the others drawn between snapshots three intervals
// behind, the step clock kept at its lead, and every sound heard once in a whole networked
// match.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Zandor_cl.h"
#include "Zandor_island.h"
#include "Zandor_sim.h"
#include "Zandor_wire.h"
#include "net_match.h"

namespace {

constexpr uint32_t Seed = 77;
constexpr uint32_t FirstStep = 100;

class ClientSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The world is made from the seed the client is then told, so the checksum handed to
        // ClStart belongs to the same island. One test calls SetUp again to begin afresh.
        SeedRandom(Seed);
        GenerateHeightsAndSpawns();
        ASSERT_TRUE(ClStart(client, {1, 0, Seed, WorldChecksum(), FirstStep, 50, 50}, 0));
    }

    // A snapshot of step: the client's player high above the island at x, another at otherX.
    Snapshot_t At(uint32_t step, float x, float otherX = 10, int32_t lead = WantedLeadSteps, uint32_t leadFrom = 0)
    {
        Snapshot_t snapshot = EmptySnapshot(0);
        snapshot.step = step;
        PlayerSlot own;
        own.x = x, own.y = 64, own.z = 40;
        snapshot.players[0] = SnapPlayerOf(own, "Me", true);
        PlayerSlot other;
        other.x = otherX, other.y = 30, other.z = 5, other.onGround = true;
        snapshot.players[1] = SnapPlayerOf(other, "Other", false);
        snapshot.lead = lead;
        snapshot.leadFrom = leadFrom;
        return snapshot;
    }

    void Send(const Snapshot_t& snapshot, net::Milliseconds now)
    {
        // Each snapshot is written as a difference from the last one the client took, or whole
        // when it has none.
        const Snapshot_t* base = client.received.empty() ? nullptr : &client.received.back();
        // A snapshot may be split over several messages. A failed ASSERT leaves only this helper,
        // not the test that called it.
        for (const std::vector<uint8_t>& message : SnapshotMessages(WriteSnapshot(snapshot, base), 0))
            ASSERT_TRUE(ClTakeMessage(client, message, now));
    }

    // The own player as the server has it after its fall: dead on the lava floor at x, its
    // death told as of deathStep.
    Snapshot_t DeadAt(uint32_t step, float x, uint32_t deathStep)
    {
        Snapshot_t snapshot = At(step, x);
        // The player is unpacked, changed and packed again, so the rest of it stays as At made it.
        PlayerSlot own = PlayerOf(snapshot.players[0], true);
        own.z = LavaFloor;
        own.dead = own.inLava = true;
        snapshot.players[0] = SnapPlayerOf(own, "Me", true);
        snapshot.deaths.push_back({deathStep, 0, "Me fell into the lava"});
        return snapshot;
    }

    // The same input is used for each step, so Steps(4, {LocalAction::Respawn}) asks for the
    // respawn four times.
    void Steps(int count, const std::vector<LocalAction>& actions = {})
    {
        InputStep_t input;
        input.actions = actions;
        for (int i = 0; i < count; ++i)
            ClRunStep(client, input);
    }

    // ClOwnPlayer gives where the player is predicted; the distance from there to this is what is
    // left to ease out of a correction.
    float DrawnX() const { return ClDrawnPlayer(client, 0, 0).x; }
    Client_t client;
};

TEST_F(ClientSide, ACorrectionEasesOutOverATenthOfASecondMostOfItEarly)
{
    Send(At(FirstStep, 60), 0);
    // The client predicts beyond step 102 before the snapshot of that step comes, so the snapshot
    // contradicts something already predicted.
    Steps(6);
    const float before = DrawnX();
    Send(At(FirstStep + 2, 62), 20);
    EXPECT_EQ(client.stats.corrections, 1);
    EXPECT_NEAR(DrawnX(), before, 1e-3) << "drawn where it was";
    EXPECT_NEAR(ClOwnPlayer(client).x, before + 2, 1e-3) << "predicted where the server says";
    // What is left of the correction after each step: less every step, never much at once.
    std::vector<float> left = {ClOwnPlayer(client).x - DrawnX()};
    for (int step = 1; step <= SmoothingSteps; ++step) {
        Steps(1);
        left.push_back(ClOwnPlayer(client).x - DrawnX());
        EXPECT_LT(left[step], left[step - 1]) << "step " << step;
        // With 2 units to ease, each step must take less than 1, and after three steps less than
        // 0.5 may remain.
        EXPECT_LT(left[step - 1] - left[step], left[0] / 2) << "no step snaps, step " << step;
    }
    EXPECT_LT(left[3], left[0] / 4) << "most of it gone within 30 ms";
    EXPECT_NEAR(left[SmoothingSteps], 0, 1e-6) << "all of it within 100 ms";
}

TEST_F(ClientSide, ALargeCorrectionIsDrawnAtOnce)
{
    Send(At(FirstStep, 60), 0);
    Steps(6);
    // Twice SnapUnits is beyond what is eased out, so the drawn player jumps with the predicted
    // one. It still counts as a correction.
    Send(At(FirstStep + 2, 60 + 2 * SnapUnits), 20);
    EXPECT_EQ(client.stats.corrections, 1);
    EXPECT_NEAR(DrawnX(), ClOwnPlayer(client).x, 1e-6);
}

TEST_F(ClientSide, TheOwnRespawnWaitsForTheServerAndIsDrawnAtOnceWhereItPutThePlayer)
{
    // The death is dated step 99 in this snapshot and in the next one, so the client has to
    // recognise it as the same death when it is told again.
    Send(DeadAt(FirstStep, 60, FirstStep - 1), 0);
    Steps(4, {LocalAction::Respawn});
    const PlayerSlot fallen = ClOwnPlayer(client);
    EXPECT_TRUE(fallen.dead) << "no spot guessed: the server's dice choose it";
    EXPECT_FLOAT_EQ(fallen.x, 60);
    EXPECT_FLOAT_EQ(DrawnX(), 60);
    Send(DeadAt(FirstStep + 2, 60, FirstStep - 1), 20);  // the respawn asked has not reached the server yet
    Steps(2, {LocalAction::Respawn});
    EXPECT_TRUE(ClOwnPlayer(client).dead);
    EXPECT_FLOAT_EQ(DrawnX(), 60);

    // The client still has its player dead at x 60 while the server shows it alive at 20: a jump
    // of 40 units that must be taken for the respawn.
    Send(At(FirstStep + 4, 20), 40);
    const PlayerSlot respawned = ClOwnPlayer(client);
    EXPECT_FALSE(respawned.dead);
    EXPECT_FLOAT_EQ(respawned.x, 20) << "where the server put it";
    EXPECT_FLOAT_EQ(DrawnX(), 20) << "drawn there at once, nothing left to ease out";
    EXPECT_EQ(client.stats.corrections, 0) << "a respawn is not a correction";
    EXPECT_EQ(client.stats.awaitedSpawns, 1) << "the step drawn before the respawn was known";
    // The jump to the new spot must not enter the drawing errors either, or one respawn would
    // spoil the figures.
    for (const float error : client.stats.drawnErrors)
        EXPECT_LT(error, CorrectionUnits);
    // Further steps must not move the drawn player: a leftover of the 40 units would show here.
    Steps(2);
    EXPECT_FLOAT_EQ(DrawnX(), 20);

    const std::vector<MatchEvent_t> sounds = ClTakeSounds(client);
    ASSERT_EQ(sounds.size(), 1u) << "the fall heard once, though two snapshots told of it";
    EXPECT_EQ(sounds[0].kind, MatchEventKind::Death);
    EXPECT_EQ(sounds[0].player, 0);
}

// The client's own kill runs at once; whether what the next snapshot shows is a respawn is
// the server's to tell, by the death it reports.
TEST_F(ClientSide, OnlyARespawnTheServerRanIsNoCorrection)
{
    struct Case_t {
        const char* name;
        bool deathTold;
        int corrections;
    };
    // Both cases show the same player alive at x 20 where the client predicted a dead one at 60.
    // They differ only in the death record, so that alone must decide.
    for (const Case_t& c : {Case_t{"the server killed and respawned the player", true, 0},
                            Case_t{"the server never killed it", false, 1}}) {
        SCOPED_TRACE(c.name);
        // The fixture has already been set up once; this starts the client again, so the second
        // case does not inherit the first one's snapshots and counts.
        SetUp();
        Send(At(FirstStep, 60), 0);
        Steps(1, {LocalAction::Kill});
        Steps(5, {LocalAction::Respawn});
        // Five requests to respawn have been predicted by now, and the player must still be dead.
        ASSERT_TRUE(ClOwnPlayer(client).dead);
        Snapshot_t shown = At(FirstStep + 2, 20);
        if (c.deathTold)
            shown.deaths.push_back({FirstStep + 1, 0, "Me suicides"});
        Send(shown, 20);
        EXPECT_EQ(client.stats.corrections, c.corrections);
        EXPECT_FLOAT_EQ(DrawnX(), 20) << "too far to ease out either way";
    }
}

TEST_F(ClientSide, TheOthersAreDrawnThreeSnapshotIntervalsBehind)
{
    // Snapshots of steps 100 to 108 arrive 20 ms apart, with the other player at x 10, 12, 14, 16
    // and 18.
    for (uint32_t step = FirstStep; step <= FirstStep + 8; step += 2) {
        Send(At(step, 60, static_cast<float>(step - 90)), (step - FirstStep) * 10);
        Steps(2);
    }
    // Three intervals are six steps, so at 80 ms step 102 is drawn, where x is 12. Five
    // milliseconds later it is half a step further, at 12.5.
    EXPECT_FLOAT_EQ(ClDrawnPlayer(client, 1, 80).x, 12) << "step 108 less three intervals";
    EXPECT_FLOAT_EQ(ClDrawnPlayer(client, 1, 85).x, 12.5);
    // By the clock the drawing would be far past step 108; it stops at that snapshot's 18 and does
    // not guess onward.
    EXPECT_FLOAT_EQ(ClDrawnPlayer(client, 1, 500).x, 18) << "no further than the latest";
    // The snapshots made here hold players in slots 0 and 1 only.
    EXPECT_FALSE(ClDrawnPlayer(client, 2, 80).present);
}

TEST_F(ClientSide, TheStepClockKeepsItsLead)
{
    // The server reports a lead four steps short of the wanted one, so those four come on top of
    // the one step due by the clock.
    Send(At(FirstStep, 60, 10, WantedLeadSteps - 4, FirstStep + 1), 0);
    EXPECT_EQ(ClStepsDue(client, 0), 1 + 4) << "behind: four steps more";
    Steps(5);
    Send(At(FirstStep + 2, 60, 10, WantedLeadSteps + 6, FirstStep + 3), 20);
    // Twenty milliseconds are two steps. The surplus of six was measured from step 103, before the
    // four extra steps could show in it; holding steps back for it would correct twice.
    EXPECT_EQ(ClStepsDue(client, 20), 2) << "the lead measured before the move is not trusted: the clock alone";
    Send(At(FirstStep + 4, 60, 10, WantedLeadSteps + 6, FirstStep + 10), 40);
    // Each call counts on from the one before: from 20 to 100 ms eight steps fall due, and the six
    // too many are taken off.
    EXPECT_EQ(ClStepsDue(client, 100), 8 - 6) << "ahead: six steps held";
    Send(At(FirstStep + 6, 60, 10, WantedLeadSteps + 1, FirstStep + 200), 60);
    // Ten milliseconds after the last call one step is due, and a lead only one step above the
    // wanted one does not hold it back.
    EXPECT_EQ(ClStepsDue(client, 110), 1) << "a step's lead to spare is kept";
}

TEST_F(ClientSide, InputsGoUntilTheServerHasThemAndNoMoreThanAPacketHolds)
{
    Send(At(FirstStep, 60), 0);
    // More steps than one packet holds, none of them acknowledged, so the packet has to leave out
    // the oldest.
    Steps(40);
    InputPacket_t packet;
    ASSERT_TRUE(ReadInputPacket(ClInputMessage(client), packet));
    EXPECT_EQ(packet.snapshotAck, FirstStep);
    EXPECT_EQ(packet.steps.size(), MaxInputSteps);
    EXPECT_EQ(packet.firstStep + MaxInputSteps - 1, client.step) << "the latest";
    Snapshot_t acked = At(FirstStep + 2, 60);
    // With all but the last three steps acknowledged, the next packet begins at client.step - 2
    // and holds exactly those three.
    acked.inputAck = client.step - 3;
    Send(acked, 20);
    ASSERT_TRUE(ReadInputPacket(ClInputMessage(client), packet));
    EXPECT_EQ(packet.firstStep, client.step - 2);
    EXPECT_EQ(packet.steps.size(), 3u);
}

TEST_F(ClientSide, TheLongestWaitBetweenSnapshotsTakenIsKept)
{
    Send(At(FirstStep, 60), 0);
    Send(At(FirstStep + 2, 60), 20);
    EXPECT_EQ(client.stats.longestSilence, 20);
    // The waits are 20, 3000 and 20 ms. The short one at the end must not replace the longest.
    Send(At(FirstStep + 300, 60), 3020);
    Send(At(FirstStep + 302, 60), 3040);
    EXPECT_EQ(client.stats.longestSilence, 3000);
    // Step 101 comes long after step 402 was taken. It is written whole, so only its age speaks
    // against it; were it taken, the wait from 3040 to 9000 would count as 5960.
    for (const std::vector<uint8_t>& message : SnapshotMessages(WriteSnapshot(At(FirstStep + 1, 60), nullptr), 0))
        ClTakeMessage(client, message, 9000);
    EXPECT_EQ(client.stats.longestSilence, 3000) << "an overtaken snapshot is not taken";
}

TEST_F(ClientSide, ASnapshotWithoutItsBaseOrForAnotherSlotIsRefused)
{
    Snapshot_t base = At(FirstStep, 60);
    // Written as a difference from a snapshot the client was never sent, so it cannot be put
    // together.
    const std::vector<uint8_t> body = WriteSnapshot(At(FirstStep + 2, 61), &base);
    EXPECT_FALSE(ClTakeMessage(client, SnapshotMessages(body, 0)[0], 0));
    EXPECT_EQ(client.stats.malformed, 1);
    Snapshot_t stranger = At(FirstStep, 60);
    stranger.viewer = 1;
    // The players are taken from an empty snapshot made for slot 1, so they agree with the changed
    // viewer. Written without a base, it can fail only for being another slot's.
    stranger.players = EmptySnapshot(1).players;
    EXPECT_FALSE(ClTakeMessage(client, SnapshotMessages(WriteSnapshot(stranger, nullptr), 0)[0], 0));
    EXPECT_TRUE(client.received.empty());
    // Inputs go from client to server, so a client refuses a message of that kind.
    EXPECT_FALSE(ClTakeMessage(client, std::vector<uint8_t>{static_cast<uint8_t>(MessageKind::Input), 0}, 0));
}

TEST(ClientSounds, EveryShotBlastAndDeathIsHeardOnceTheOwnShotsWhenPredicted)
{
    netgame::NetMatch_t match;
    netgame::StartMatch(match);
    // The scripted player's movement with attack held in each step, so that rockets are fired all
    // through the match.
    const netgame::InputSource firing = [](const Client_t& client, uint32_t step) {
        InputStep_t input = netgame::ScriptedPlayer(0)(client, step);
        input.held |= ButtonAttack;
        return input;
    };
    netgame::AddClient(match, "Shooter", {30, 5, 0.02, 0, 0}, firing);
    netgame::RunFor(match, 2000);  // the client's clock settles on its lead
    // The sounds of the settling time are thrown away, and the server's step is noted at the same
    // point, so both counts begin together.
    ClTakeSounds(match.clients[0].client);
    const uint32_t from = match.server.step;
    // What the server did from here on, against what the client heard.
    std::set<uint32_t> shots, ownShots, blasts;
    std::set<std::pair<uint32_t, int32_t>> deaths;
    std::map<MatchEventKind, int> heard;
    int ownHeard = 0;
    // 1100 rounds of 10 ms make 11 seconds of match.
    for (int chunk = 0; chunk < 1100; ++chunk) {
        netgame::RunFor(match, 10);
        Client_t& client = match.clients[0].client;
        for (const SnapRocket_t& rocket : match.server.rockets) {
            // A rocket stays listed over many rounds; its serial number in a set counts it once.
            // Own shots are kept apart because the client plays those when it predicts them.
            if (rocket.spawnStep > from)
                (rocket.owner == client.slot ? ownShots : shots).insert(rocket.serial);
            // Judged by the step of the blast, so a rocket fired before the count began but
            // exploding within it still counts here, though not among the shots.
            if (rocket.exploded && rocket.explodeStep > from)
                blasts.insert(rocket.serial);
        }
        for (const SnapDeath_t& death : match.server.deaths)
            if (death.step > from)
                deaths.insert({death.step, death.victim});
        for (const MatchEvent_t& sound : ClTakeSounds(client)) {
            ++heard[sound.kind];
            // The comparison adds 1 for an own shot and 0 for any other sound.
            ownHeard += sound.kind == MatchEventKind::Shot && sound.player == client.slot;
        }
    }
    // Heard once each: a sound played again with every snapshot that tells of it would
    // come many times over. What is left is the edges of the count (before the client came,
    // after its last snapshot) and the few shots predicted that the server's step did not fire.
    const auto once = [](int count, size_t events) { return std::abs(count - static_cast<int>(events)) <= std::max<int>(3, static_cast<int>(events) / 10); };
    // Without a least number of shots, a match in which nothing happened would pass, as 0 heard of
    // 0 events is within the allowance.
    EXPECT_GT(ownShots.size(), 15u);
    EXPECT_TRUE(once(ownHeard, ownShots.size())) << ownHeard << " own shots heard of " << ownShots.size();
    // The sounds heard are not split by owner here, so they are held against the shots of both
    // sets.
    EXPECT_TRUE(once(heard[MatchEventKind::Shot], shots.size() + ownShots.size())) << heard[MatchEventKind::Shot];
    EXPECT_TRUE(once(heard[MatchEventKind::Explosion], blasts.size())) << heard[MatchEventKind::Explosion] << " of " << blasts.size();
    EXPECT_TRUE(once(heard[MatchEventKind::Death], deaths.size())) << heard[MatchEventKind::Death] << " of " << deaths.size();
    EXPECT_GT(blasts.size(), 30u);
}

}  // namespace
