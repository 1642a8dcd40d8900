// The server's match through its API alone: slots between humans and bots, inputs merged,
// repeated and bounded, and snapshots at their rate against what each client acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Zandor_sv.h"

namespace {

// Builds settings for one match with a fixed seed, so that each test starts from the same one.
// With bots left at -1 the count follows the names, up to MaxBots: 15 names give 15 bots, while 20
// names give only MaxBots.
SvSettings_t Roster(int names, int bots = -1, int snapRate = DefaultSnapRate)
{
    SvSettings_t settings;
    settings.seed = 4242;
    for (int n = 0; n < names; ++n)
        settings.roster.push_back("Bot " + std::to_string(n + 1));
    settings.bots = bots;
    settings.snapRate = snapRate;
    return settings;
}

// The steps are numbered one after another from first, so first = 11 with five steps covers 11 to
// 15. An snapshotAck of 0 names no snapshot, in step with the base 0 that a whole snapshot
// carries.
std::vector<uint8_t> Inputs(uint32_t first, std::vector<InputStep_t> steps, uint32_t snapshotAck = 0)
{
    return WriteInputPacket({snapshotAck, first, std::move(steps)});
}

// The sensitivity of 5 is also written out in the late input test, which expects a turn of
// MouseTurn(150, 5); the two must change together.
InputStep_t Held(uint8_t held, int32_t dx = 0)
{
    InputStep_t step;
    step.held = held;
    step.dx = dx;
    step.sensitivity = 5;
    return step;
}

TEST(ServerSlots, BotsFillTheRosterAndHumansTakeFreeSlotsThenBotsOnes)
{
    Server_t server;
    SvStart(server, Roster(15));
    auto status = SvStatus(server);
    EXPECT_EQ(std::ranges::count_if(status, [](const SvSlotStatus_t& s) { return s.present && !s.human; }), 15);
    EXPECT_EQ(status[0].name, "Bot 1");
    // The bots hold slots 0 to 14, which leaves 15 as the one free slot. Bob then finds none free
    // and takes over from the bot in the highest slot.
    EXPECT_EQ(SvJoin(server, "Alice").slot, 15) << "a free slot first";
    EXPECT_EQ(SvJoin(server, "Bob").slot, 14) << "then a bot's";
    status = SvStatus(server);
    EXPECT_TRUE(status[14].human);
    EXPECT_EQ(status[14].name, "Bob");
    EXPECT_EQ(status[14].frags, 0);
    SvLeave(server, 14);
    status = SvStatus(server);
    EXPECT_FALSE(status[14].human);
    EXPECT_EQ(status[14].name, "Bot 15") << "the slot goes back to its bot";
    EXPECT_TRUE(server.state.players[14].isBot);
    // Alice still holds slot 15, so fifteen more people take every slot the bots had, and the next
    // one is refused with slot -1 and a reason.
    for (int p = 0; p < 15; ++p)
        ASSERT_GE(SvJoin(server, "Human " + std::to_string(p)).slot, 0);
    const SvJoin_t refused = SvJoin(server, "One too many");
    EXPECT_EQ(refused.slot, -1);
    EXPECT_EQ(refused.refusal, "Server is full");
}

TEST(ServerSlots, SvBotsSetsHowManyBotsPlay)
{
    // A count of -1 means one bot per name up to MaxBots. A count of 0 or more overrides the
    // names, whether they are too many (15 names, 4 bots) or too few (3 names, 6 bots), and 40 is
    // held to MaxPlayers.
    const struct {
        int names, bots, expected;
    } cases[] = {{15, -1, 15}, {20, -1, MaxBots}, {15, 4, 4}, {3, 6, 6}, {0, -1, 0}, {0, 40, MaxPlayers}};
    for (const auto& c : cases) {
        Server_t server;
        SvStart(server, Roster(c.names, c.bots));
        EXPECT_EQ(static_cast<int>(server.state.players.size()), c.expected) << c.names << " names, sv_bots " << c.bots;
    }
}

TEST(ServerSlots, AHumanNamesNothingButItsOwnSlotsInput)
{
    Server_t server;
    SvStart(server, Roster(4));
    const std::vector<uint8_t> input = Inputs(1, {Held(ButtonMoveForward)});
    EXPECT_FALSE(SvTakeMessage(server, 0, input)) << "a bot's slot";
    EXPECT_FALSE(SvTakeMessage(server, 9, input)) << "an empty slot";
    EXPECT_FALSE(SvTakeMessage(server, -1, input));
    // The same bytes are accepted once the slot belongs to a person, which shows that the refusals
    // above were about the slot and not the message. Bytes that are no message are refused even
    // from there.
    const int slot = SvJoin(server, "Alice").slot;
    EXPECT_TRUE(SvTakeMessage(server, slot, input));
    EXPECT_FALSE(SvTakeMessage(server, slot, std::vector<uint8_t>{1, 2, 3}));
}

// A match of three bots and Alice, with no step run yet, so the first SvRunStep of a test is step
// 1. Alice() looks the slot up afresh on each call; a test that compares before and after a step
// has to copy the value first.
class ServerInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        SvStart(server, Roster(3));
        slot = SvJoin(server, "Alice").slot;
    }
    const PlayerSlot& Alice() const { return server.state.players[slot]; }
    Server_t server;
    int slot = 0;
};

TEST_F(ServerInputs, TheStatusShowsWhereEachPlayerStandsAndLooks)
{
    ASSERT_TRUE(SvTakeMessage(server, slot, Inputs(1, {Held(ButtonMoveForward, 100), Held(ButtonMoveForward, 100)})));
    SvRunStep(server);
    SvRunStep(server);
    // Without a turn the yaw comparison below could pass on zeros that were never filled in.
    ASSERT_NE(Alice().yaw, 0) << "the mouse turned Alice";
    const auto status = SvStatus(server);
    for (size_t p = 0; p < server.state.players.size(); ++p) {
        const PlayerSlot& player = server.state.players[p];
        EXPECT_EQ(status[p].x, player.x) << "slot " << p;
        EXPECT_EQ(status[p].y, player.y) << "slot " << p;
        EXPECT_EQ(status[p].z, player.z) << "slot " << p;
        EXPECT_EQ(status[p].yaw, player.yaw) << "slot " << p;
        EXPECT_EQ(status[p].pitch, player.pitch) << "slot " << p;
    }
}

TEST_F(ServerInputs, AnInputForAStepAlreadyRunJoinsTheNext)
{
    SvRunStep(server);
    SvRunStep(server);  // step 2 ran with no input from Alice
    const float yaw = Alice().yaw;
    InputStep_t late = Held(0, 100);
    late.tapped = ButtonAttack;
    late.actions = {LocalAction::Jump};
    // The message covers steps 2 and 3, and step 2 has already run. Its input is counted as late
    // and merged into that of step 3, so the turn is 100 + 50 = 150 mouse counts, and its jump and
    // tap are not lost.
    ASSERT_TRUE(SvTakeMessage(server, slot, Inputs(2, {late, Held(0, 50)})));
    EXPECT_EQ(SvStatus(server)[slot].lateInputs, 1u);
    const float velZ = Alice().velZ;
    SvRunStep(server);
    EXPECT_NEAR(Alice().yaw - yaw, MouseTurn(150, 5), 1e-3) << "both turns";
    EXPECT_GT(Alice().velZ, velZ + 5) << "the late jump";
    // Counted by owner, since the bots may have rockets in the air as well.
    EXPECT_EQ(std::ranges::count(server.rockets, slot, &SnapRocket_t::owner), 1) << "the late tap fired";
    EXPECT_FALSE(Alice().attack) << "a tap is up again after its step";
}

TEST_F(ServerInputs, AMissingInputHoldsTheButtonsWithNoTurn)
{
    // One input serves three steps. The held button carries over to steps 2 and 3, but the mouse
    // movement counts once; if it were repeated, a lost packet would keep the player spinning.
    ASSERT_TRUE(SvTakeMessage(server, slot, Inputs(1, {Held(ButtonMoveForward, 30)})));
    SvRunStep(server);
    const float yaw = Alice().yaw;
    SvRunStep(server);
    SvRunStep(server);
    EXPECT_TRUE(Alice().moveForward);
    EXPECT_EQ(Alice().yaw, yaw);
}

// The walking speeds are the player's settings: each input's go into the slot for its
// step, a missing input keeps the last, and a late one's hold from the next step.
TEST_F(ServerInputs, TheInputsWalkingSpeedsAreTheSlots)
{
    InputStep_t fast = Held(ButtonMoveForward);
    fast.speeds = {600, 200};
    ASSERT_TRUE(SvTakeMessage(server, slot, Inputs(1, {fast})));
    SvRunStep(server);
    EXPECT_EQ(Alice().forwardSpeed, 600);
    EXPECT_EQ(Alice().sideSpeed, 200);
    SvRunStep(server);
    EXPECT_EQ(Alice().forwardSpeed, 600) << "no input came: the last speeds hold";
    InputStep_t slow = fast;
    slow.speeds = {50, 40};
    // Step 2 has run by now, so these speeds reach the slot with step 3.
    ASSERT_TRUE(SvTakeMessage(server, slot, Inputs(2, {slow})));
    SvRunStep(server);
    EXPECT_EQ(Alice().forwardSpeed, 50) << "the late input's";
    EXPECT_EQ(Alice().sideSpeed, 40);
    EXPECT_EQ(server.state.players[0].forwardSpeed, DefaultForwardSpeed) << "a bot's stay";
}

TEST_F(ServerInputs, AtMostTheQueuedStepsWaitAndNoFarFutureOnes)
{
    // No step is run in this loop, so nothing leaves the queue: it fills from step 1 up to
    // MaxQueuedSteps and the later inputs are dropped.
    for (uint32_t first = 1; first < 2000; first += MaxInputSteps)
        SvTakeMessage(server, slot, Inputs(first, std::vector<InputStep_t>(MaxInputSteps, Held(ButtonMoveLeft))));
    EXPECT_EQ(SvStatus(server)[slot].queued, MaxQueuedSteps);
    // The message is still accepted; just the step in it is dropped, and received stays at the
    // last step that was queued.
    ASSERT_TRUE(SvTakeMessage(server, slot, Inputs(5000, {Held(0)})));
    EXPECT_EQ(server.clients[slot].received, MaxQueuedSteps) << "a step far ahead is dropped";
    // Each step run takes one input from the queue.
    for (int s = 0; s < 10; ++s)
        SvRunStep(server);
    EXPECT_EQ(SvStatus(server)[slot].queued, MaxQueuedSteps - 10);
}

TEST_F(ServerInputs, TheLeadTellsHowEarlyInputsCome)
{
    for (int s = 0; s < 10; ++s)
        SvRunStep(server);
    // The lead is taken from the last step in the message: 15 - 10 - 1 = 4 steps to spare. The
    // next message would give 16 - 10 - 1 = 5, but the smaller lead stands while it is recent.
    SvTakeMessage(server, slot, Inputs(11, {Held(0), Held(0), Held(0), Held(0), Held(0)}));  // steps 11 .. 15
    EXPECT_EQ(SvStatus(server)[slot].lead, 4);
    SvTakeMessage(server, slot, Inputs(16, {Held(0)}));
    EXPECT_EQ(SvStatus(server)[slot].lead, 4) << "the least lately";
    // One step more than the window, so that both leads above have dropped out and the new message
    // alone decides.
    for (uint32_t s = 0; s <= LeadWindowSteps; ++s)
        SvRunStep(server);
    SvTakeMessage(server, slot, Inputs(200, {Held(0)}));
    EXPECT_EQ(SvStatus(server)[slot].lead, 200 - static_cast<int>(server.step) - 1) << "the old ones forgotten";
}

TEST(ServerSnapshots, TheyGoAtTheSnapshotRateWithinItsRange)
{
    // At 100 steps a second, a rate of 20 means a snapshot every fifth step. A rate of 5 is raised
    // to the lowest allowed and also gives 5 steps; 500 is lowered to one snapshot per step.
    const struct {
        int asked, steps;
    } cases[] = {{50, 2}, {20, 5}, {100, 1}, {5, 5}, {500, 1}};
    for (const auto& c : cases) {
        Server_t server;
        SvStart(server, Roster(2, -1, c.asked));
        int due = 0;
        for (int s = 0; s < 100; ++s) {
            SvRunStep(server);
            due += SvSnapshotDue(server);
        }
        EXPECT_EQ(due, 100 / c.steps) << "sv_snaprate " << c.asked;
    }
}

// A person's ping goes in the snapshots taken afresh once a second; a bot has none.
TEST(ServerSnapshots, APersonsPingIsToldOnceASecond)
{
    Server_t server;
    SvStart(server, Roster(3, -1, 100));
    const int slot = SvJoin(server, "Alice").slot;
    // Takes a snapshot and reads it as the client would. The first byte is the message kind, so
    // the body starts after it. Once Alice has acknowledged a snapshot the body is a delta, and
    // the base it names is looked up among those the server keeps as sent.
    const auto told = [&] {
        Snapshot_t read;
        const std::vector<std::vector<uint8_t>> messages = SvSnapshotMessages(server, slot);
        EXPECT_EQ(messages.size(), 1u);
        uint32_t base = 0;
        EXPECT_TRUE(SnapshotBase(std::span(messages[0]).subspan(1), base));
        const Snapshot_t* sent = base ? &*std::ranges::find(server.clients[slot].sent, base, &Snapshot_t::step) : nullptr;
        EXPECT_EQ(ReadSnapshot(std::span(messages[0]).subspan(1), sent, read), SnapVerdict::Good);
        return read;
    };
    // Starting at step 94 puts the acknowledgement at step 98, just before the pings are renewed
    // at step 100. Four steps of 10 ms give the ping of 40.
    while (server.step < 94)
        SvRunStep(server);
    told();
    const uint32_t acked = server.step;
    for (int s = 0; s < 4; ++s)
        SvRunStep(server);
    SvTakeMessage(server, slot, Inputs(server.step + 1, {Held(0)}, acked));  // 40 ms after its snapshot
    EXPECT_EQ(SvStatus(server)[slot].pingMs, 40);
    SvRunStep(server);  // step 99
    EXPECT_EQ(told().players[slot].pingMs, 0) << "not yet a second";
    SvRunStep(server);  // step 100
    const Snapshot_t second = told();
    EXPECT_EQ(second.players[slot].pingMs, 40);
    for (int bot = 0; bot < 3; ++bot)
        EXPECT_EQ(second.players[bot].pingMs, 0);
}

TEST(ServerSnapshots, ADeltaFollowsTheClientsAcknowledgement)
{
    Server_t server;
    SvStart(server, Roster(15));
    const int slot = SvJoin(server, "Alice").slot;
    EXPECT_TRUE(SvSnapshotMessages(server, 0).empty()) << "a bot's slot has no client";
    SvRunStep(server);
    SvRunStep(server);
    const std::vector<std::vector<uint8_t>> full = SvSnapshotMessages(server, slot);
    ASSERT_EQ(full.size(), 1u);
    // Starts at a value other than 0, so that the 0 expected below must come from SnapshotBase.
    uint32_t base = 1;
    ASSERT_TRUE(SnapshotBase(std::span(full[0]).subspan(1), base));
    EXPECT_EQ(base, 0u);
    // Acknowledges the snapshot of step 2, which makes it the base for the next one.
    SvTakeMessage(server, slot, Inputs(3, {Held(0)}, 2));
    SvRunStep(server);
    SvRunStep(server);
    const std::vector<std::vector<uint8_t>> delta = SvSnapshotMessages(server, slot);
    ASSERT_EQ(delta.size(), 1u);
    ASSERT_TRUE(SnapshotBase(std::span(delta[0]).subspan(1), base));
    EXPECT_EQ(base, 2u);
    EXPECT_LT(delta[0].size(), full[0].size() / 2);
    // An acknowledgement of a snapshot that was never sent leaves the old one in place; taken
    // over, it would name a base that neither side has.
    SvTakeMessage(server, slot, Inputs(4, {Held(0)}, 99));
    EXPECT_EQ(server.clients[slot].snapshotAck, 2u) << "no snapshot 99 was sent";
}

}  // namespace
