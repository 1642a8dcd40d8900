// Snapshots through their bytes: whole ones and deltas give back what was written (the
// viewer exactly, the others on their grid), a long one goes in parts, and every kind of
// malformed snapshot is refused with nothing changed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cmath>
#include <functional>

#include "Zandor_snap.h"
#include "Zandor_wire.h"

namespace {

// The viewer's floats travel as their exact bits and the others' as counts on a grid, so tests of
// the other players use slots such as 1.
constexpr int Viewer = 3;

// The values differ from slot to slot, so a mix-up of slots shows, and fractions such as 1/3
// reveal any rounding. Slots 0 and 1 have negative frags (-5 and -2), slot 7 is dead and slots
// from 5 up are bots.
PlayerSlot Moving(int p)
{
    PlayerSlot player;
    player.x = 10.3f + p * 7.77f;
    player.y = 64.01f - p * 3.3f;
    player.z = 0.1f * p;
    player.pitch = -12.5f + p;
    player.yaw = 359.99f - p * 20;
    player.velX = 1.0f / 3;
    player.velY = -2.5f * p;
    player.velZ = 9.81f;
    player.yawRate = 21.f;
    player.hitTimer = p % 2 ? 3.3f : 0;
    player.fireCooldown = p % 3 ? 0.17f : 0;
    player.frags = p * 3 - 5;
    player.lastAttacker = (p + 1) % MaxPlayers;
    player.onGround = p % 2;
    player.dead = p == 7;
    player.isBot = p > 4;
    return player;
}

// The direction has length 1 (0.36 + 0.64), and serial % 50 keeps x between about 30 and 79
// whatever the serial.
SnapRocket_t RocketNumber(uint32_t serial, int owner, uint32_t spawnStep)
{
    SnapRocket_t rocket;
    rocket.serial = serial;
    rocket.owner = owner;
    rocket.spawnStep = spawnStep;
    rocket.x = 30.123f + static_cast<float>(serial % 50), rocket.y = 40.456f, rocket.z = 3.21f;
    rocket.dirX = 0.6f, rocket.dirY = 0.8f, rocket.dirZ = 0;
    return rocket;
}

// A match at step, seen from Viewer, as the server puts it in a snapshot.
Snapshot_t Match(uint32_t step, int players, int rockets, size_t nameBytes = 8)
{
    // Starting from the empty snapshot leaves the slots from players up as absent, which is how a
    // reader without a base sees slots it was told nothing about.
    Snapshot_t snapshot = EmptySnapshot(Viewer);
    snapshot.step = step;
    for (int p = 0; p < players; ++p) {
        snapshot.players[p] = SnapPlayerOf(Moving(p), std::string(nameBytes, static_cast<char>('A' + p)), p == Viewer);
        // Bots keep the ping they start with. Slot 0 gets the highest that may be told, to test
        // the limit itself.
        if (!Moving(p).isBot)
            snapshot.players[p].pingMs = p == 0 ? MaxSnapPingMs : 30 * p;
    }
    for (int r = 0; r < rockets; ++r) {
        // The serials leave gaps (1000, 1003, 1006), so a serial cannot be mistaken for a place in
        // the list. Rockets 1, 5, 9 and so on burst one step before the snapshot.
        snapshot.rockets.push_back(RocketNumber(1000 + static_cast<uint32_t>(r) * 3, r % MaxPlayers, step - 5));
        if (r % 4 == 1) {
            snapshot.rockets.back().exploded = true;
            snapshot.rockets.back().explodeStep = step - 1;
        }
    }
    // Puts the rockets on the grid they travel on, so that what is read back can be compared for
    // equality. It has to follow the last change to the list.
    QuantiseRockets(snapshot);
    snapshot.stateChecksum = 0xC0FFEE;
    snapshot.inputAck = step + 4;
    snapshot.lead = 3;
    snapshot.leadFrom = step - 50;
    snapshot.lateInputs = 2;
    return snapshot;
}

// The snapshot back from its messages, joined when in parts.
SnapVerdict ThroughMessages(const Snapshot_t& snapshot, const Snapshot_t* base, Snapshot_t& read, size_t* count = nullptr)
{
    const std::vector<uint8_t> body = WriteSnapshot(snapshot, base);
    EXPECT_FALSE(body.empty());
    const std::vector<std::vector<uint8_t>> messages = SnapshotMessages(body, 7);
    if (count)
        *count = messages.size();
    net::PartJoiner_t joiner;
    std::vector<uint8_t> joined;
    // A part goes through the joiner without its kind byte; a message that holds the whole body is
    // copied without it.
    for (const std::vector<uint8_t>& message : messages) {
        EXPECT_LE(message.size(), MaxMessageBytes);
        if (message[0] == static_cast<uint8_t>(MessageKind::SnapshotPart))
            net::JoinPart(joiner, std::span(message).subspan(1), joined);
        else
            joined.assign(message.begin() + 1, message.end());
    }
    // Checked before reading, so that a fault in splitting or joining is told apart from one in
    // the codec.
    EXPECT_EQ(joined, body);
    return ReadSnapshot(joined, base, read);
}

// One snapshot to send whole, and whether it is expected to need more than one message.
struct RoundTrip_t {
    const char* name;
    Snapshot_t snapshot;
    bool inParts;
};

TEST(SnapshotCodec, WholeSnapshotsComeBackAsWritten)
{
    Snapshot_t deaths = Match(500, 4, 0);
    // One death lies two steps back and one in the snapshot's own step, with a line of exactly the
    // longest length allowed.
    deaths.deaths = {{498, 2, "B was pushed into the lava by A"}, {500, Viewer, std::string(MaxKillLineBytes, 'k')}};
    // Both ends of the range belong to it and must come through.
    Snapshot_t slowest = Match(20, 2, 0), fastest = slowest;
    slowest.snapshotRate = LowestSnapRate;
    fastest.snapshotRate = HighestSnapRate;
    const RoundTrip_t cases[] = {
        {"an empty match", Match(1, 0, 0), false},
        {"sixteen players", Match(900, MaxPlayers, 0), false},
        {"256 rockets", Match(5000, MaxPlayers, MaxRockets), true},
        {"exploding rockets", Match(70, 2, 8), false},
        {"names at their longest", Match(300, MaxPlayers, 0, MaxSnapNameBytes), false},
        {"deaths", deaths, false},
        {"the lowest snapshot rate", slowest, false},
        {"the highest snapshot rate", fastest, false},
    };
    for (const RoundTrip_t& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot_t read;
        size_t messages = 0;
        ASSERT_EQ(ThroughMessages(c.snapshot, nullptr, read, &messages), SnapVerdict::Good);
        EXPECT_EQ(read, c.snapshot);
        EXPECT_EQ(messages > 1, c.inParts) << messages << " messages";
        std::printf("%s: %zu bytes whole, %zu message(s)\n", c.name, WriteSnapshot(c.snapshot, nullptr).size(), messages);
    }
}

TEST(SnapshotCodec, TheViewerIsExactAndTheOthersOnTheirGrid)
{
    const Snapshot_t snapshot = Match(40, 6, 0);
    Snapshot_t read;
    ASSERT_EQ(ThroughMessages(snapshot, nullptr, read), SnapVerdict::Good);
    const PlayerSlot own = PlayerOf(read.players[Viewer], true), expected = Moving(Viewer);
    // The bits are compared rather than the values, since == would let a zero of the wrong sign
    // pass.
    for (const Field_t<PlayerSlot>& f : SlotFloats)
        EXPECT_EQ(std::bit_cast<uint32_t>(own.*f.field), std::bit_cast<uint32_t>(expected.*f.field));
    const PlayerSlot other = PlayerOf(read.players[1], false), truth = Moving(1);
    // The grid has 64 steps to a unit, so rounding to the nearest is off by at most half a step,
    // 1/128.
    EXPECT_NEAR(other.x, truth.x, 1.0 / 128);
    EXPECT_NEAR(other.yaw, truth.yaw, 360.0 / 65536);
    // Moving(1) has a cooldown of 0.17, so the 0 here shows that it was left out and not that it
    // happened to be 0.
    EXPECT_EQ(other.fireCooldown, 0) << "the server's own business";
    EXPECT_EQ(other.frags, truth.frags);
    EXPECT_EQ(other.onGround, truth.onGround);
}

TEST(SnapshotCodec, ASnapshotOnTheServersOwnNameSizeIsCut)
{
    const Snapshot_t snapshot = Match(40, 2, 0);
    // SnapPlayerOf cuts a long name to the limit. The writer does not cut: a longer name put
    // straight into the snapshot makes it return an empty body.
    EXPECT_EQ(SnapPlayerOf(Moving(0), std::string(100, 'n'), false).name.size(), MaxSnapNameBytes);
    Snapshot_t tooLong = snapshot;
    tooLong.players[0].name.assign(MaxSnapNameBytes + 1, 'x');
    EXPECT_TRUE(WriteSnapshot(tooLong, nullptr).empty());
}

TEST(SnapshotCodec, ARateBeyondTheServersRangeIsNotWritten)
{
    // The nearest values outside the range on either side, and the two ends of the byte that
    // carries the rate.
    for (int rate : {LowestSnapRate - 1, HighestSnapRate + 1, 0, 255}) {
        Snapshot_t snapshot = Match(40, 2, 0);
        snapshot.snapshotRate = rate;
        EXPECT_TRUE(WriteSnapshot(snapshot, nullptr).empty()) << rate;
    }
}

TEST(SnapshotCodec, ADeltaCarriesWhatChangedAndGivesBackTheWhole)
{
    const Snapshot_t base = Match(100, 8, 6);
    // Built without rockets because Match sets their spawn step from its own step: 105 here
    // against 95 in the base, which would make them different rockets. The base's list is copied
    // instead.
    Snapshot_t now = Match(110, 8, 0);
    now.rockets = base.rockets;  // a rocket's record never changes but for its blast
    now.players[2].values[1] += 64;                                 // moved a unit
    // The viewer's values hold float bits, and even a change in the lowest one must arrive.
    now.players[Viewer].values[2] ^= 1;                             // the viewer a bit
    now.players[7] = EmptySnapshot(Viewer).players[7];              // left
    now.players[8] = SnapPlayerOf(Moving(8), "Newcomer", false);    // came
    now.players[4].name = "Renamed";
    now.players[5].frags += 1;
    now.players[1].pingMs = 0;                                      // a ping told afresh
    now.rockets.erase(now.rockets.begin());                         // gone
    // With the first rocket erased, index 1 is the one with serial 1006, which had not burst in
    // the base. Had it burst already, the lines below would not test a new blast.
    ASSERT_FALSE(now.rockets[1].exploded);
    now.rockets[1].exploded = true;                                 // burst
    now.rockets[1].explodeStep = 109;
    now.rockets.push_back(RocketNumber(5000, Viewer, 108));         // fired, the viewer's own
    now.rockets.push_back(RocketNumber(5001, 9, 110));              // fired by another
    // Needed again, as the two rockets just added are not on the grid yet.
    QuantiseRockets(now);
    Snapshot_t read;
    ASSERT_EQ(ThroughMessages(now, &base, read), SnapVerdict::Good);
    EXPECT_EQ(read, now);
    EXPECT_LT(WriteSnapshot(now, &base).size(), WriteSnapshot(now, nullptr).size() / 2);

    // Nothing but the step differs from the base. The players have speeds and are expected to have
    // moved on in two steps, so standing still has to be written as a correction.
    Snapshot_t still = base;
    still.step = 102;
    ASSERT_EQ(ThroughMessages(still, &base, read), SnapVerdict::Good);
    EXPECT_EQ(read, still);
    EXPECT_LT(WriteSnapshot(still, &base).size(), 60u) << "players on the move cost their drift from the base's speed";
}

TEST(SnapshotCodec, ARocketIsWhereItsFlightAndBlastHaveTakenIt)
{
    SnapRocket_t rocket = RocketNumber(1, 0, 10);
    // A rocket flies straight, by its direction each step: from step 10 to 13 that is 3 * 0.6 =
    // 1.8 along x.
    const Rocket flying = RocketAt(rocket, 13);
    EXPECT_FLOAT_EQ(flying.x, rocket.x + 3 * rocket.dirX);
    EXPECT_EQ(flying.blastAge, 0);
    rocket.exploded = true;
    rocket.explodeStep = 12;
    // The flight ended with the blast at step 12, after two steps, so x stays at 1.2 beyond the
    // start. The blast itself has aged two steps by step 14.
    const Rocket burst = RocketAt(rocket, 14);
    EXPECT_FLOAT_EQ(burst.x, rocket.x + 2 * rocket.dirX);
    EXPECT_FLOAT_EQ(burst.blastAge, BlastStartAge + 2 * BlastAgeStep);
}

// The header of a full snapshot of step 50 for viewer, as the writer puts it.
void Header(net::ByteWriter& out, uint32_t step = 50, uint32_t back = 0, uint8_t viewer = Viewer,
            uint8_t rate = DefaultSnapRate)
{
    // The fields must stand in the order ReadSnapshot takes them. The checksums are left at 0: the
    // cases below expect Malformed and not Mismatch, so the fault has to be found in the form of
    // the body.
    PutVarint(out, step);
    PutVarint(out, back);
    out.U8(viewer);
    out.U32(0);
    out.U32(0);
    PutSigned(out, 0);
    PutSigned(out, 0);
    PutSigned(out, 0);
    PutVarint(out, 0);
    out.U8(rate);
}

// Four empty lists, in the order of the body: rockets fired, blasts, rockets gone and deaths.
void NoRocketsNorDeaths(net::ByteWriter& out)
{
    for (int list = 0; list < 4; ++list)
        PutVarint(out, 0);
}

// One other player (slot 1) whose x is count grid steps from 0.
void OtherAt(net::ByteWriter& out, int64_t count)
{
    // One bit for each slot that changed, so bit 1 is slot 1. The player's own mask follows, then
    // the changed fields in the order of its bits: here x and then the presence byte.
    out.U16(1u << 1);
    PutVarint(out, (1u << 0) | (1u << SlotFloatCount));  // x, present
    PutSigned(out, count);
    out.U8(1);
}

// A body without players and with a single rocket, serial 9. spawnBack counts back from the
// snapshot's step and is shifted up by one, which leaves the lowest bit clear. The last three
// lists are empty.
void OneRocket(net::ByteWriter& out, uint8_t owner, uint64_t spawnBack)
{
    out.U16(0);
    PutVarint(out, 1);
    PutVarint(out, 9);
    PutVarint(out, spawnBack << 1);
    out.U8(owner);
    for (int i = 0; i < 3; ++i)
        PutSigned(out, 256);
    for (int i = 0; i < 3; ++i)
        out.U16(0);
    for (int list = 0; list < 3; ++list)
        PutVarint(out, 0);
}

// A way to write one bad body. withBase hands the reader a base as well, to test a body that names
// none.
struct Malformed_t {
    const char* name;
    std::function<void(net::ByteWriter&)> write;
    bool withBase = false;
};

TEST(SnapshotCodec, AMalformedSnapshotIsRefusedWithNothingChanged)
{
    // Each case breaks one rule and keeps the rest of the body in order where it can, so that the
    // refusal comes from the rule in its name.
    const Malformed_t cases[] = {
        {"nothing", [](net::ByteWriter&) {}},
        {"a header alone", [](net::ByteWriter& out) { Header(out); }},
        {"a byte too many", [](net::ByteWriter& out) { Header(out); out.U16(0); NoRocketsNorDeaths(out); out.U8(0); }},
        {"a viewer beyond the slots", [](net::ByteWriter& out) { Header(out, 50, 0, MaxPlayers); out.U16(0); NoRocketsNorDeaths(out); }},
        {"a snapshot rate below the server's", [](net::ByteWriter& out) {
             Header(out, 50, 0, Viewer, LowestSnapRate - 1); out.U16(0); NoRocketsNorDeaths(out); }},
        {"a snapshot rate above the server's", [](net::ByteWriter& out) {
             Header(out, 50, 0, Viewer, HighestSnapRate + 1); out.U16(0); NoRocketsNorDeaths(out); }},
        {"a base it does not name", [](net::ByteWriter& out) { Header(out, 50, 0); out.U16(0); NoRocketsNorDeaths(out); }, true},
        {"a base further back than step 0", [](net::ByteWriter& out) { Header(out, 50, 51); out.U16(0); NoRocketsNorDeaths(out); }},
        {"a change of nothing", [](net::ByteWriter& out) { Header(out); out.U16(1); PutVarint(out, 0); NoRocketsNorDeaths(out); }},
        {"an unknown change", [](net::ByteWriter& out) { Header(out); out.U16(1); PutVarint(out, 1u << 30); NoRocketsNorDeaths(out); }},
        {"a player beyond the island's limits", [](net::ByteWriter& out) { Header(out); OtherAt(out, 64 * 5000); NoRocketsNorDeaths(out); }},
        {"an absent player with a place", [](net::ByteWriter& out) {
             // The mask names x but not the presence bit, and without a base slot 1 is absent.
             Header(out); out.U16(1u << 1); PutVarint(out, 1); PutSigned(out, 64); NoRocketsNorDeaths(out); }},
        {"the viewer's float not a number", [](net::ByteWriter& out) {
             // Only the viewer's floats can hold such a value, as they travel as raw bits; the
             // others are whole counts.
             Header(out); out.U16(1u << Viewer); PutVarint(out, 1 | (1u << SlotFloatCount));
             PutVarint(out, std::bit_cast<uint32_t>(NAN)); out.U8(1); NoRocketsNorDeaths(out); }},
        {"a name too long", [](net::ByteWriter& out) {
             // The bits above SlotFloatCount stand for the fields that are not floats: 1 is
             // presence, 2 the name, 8 the attacker, 16 the flags and 32 the ping.
             Header(out); out.U16(1u << 1); PutVarint(out, (1u << SlotFloatCount) | (2u << SlotFloatCount)); out.U8(1);
             out.Text(std::string(MaxSnapNameBytes + 1, 'n')); NoRocketsNorDeaths(out); }},
        {"unknown flags", [](net::ByteWriter& out) {
             Header(out); out.U16(1u << 1); PutVarint(out, (1u << SlotFloatCount) | (16u << SlotFloatCount)); out.U8(1);
             out.U16(0xFFFF); NoRocketsNorDeaths(out); }},
        {"a ping beyond the most told", [](net::ByteWriter& out) {
             Header(out); out.U16(1u << 1); PutVarint(out, (1u << SlotFloatCount) | (32u << SlotFloatCount)); out.U8(1);
             PutVarint(out, MaxSnapPingMs + 1); NoRocketsNorDeaths(out); }},
        {"an absent player with a ping", [](net::ByteWriter& out) {
             // The ping bit is set without the presence bit, and 20 would be a valid ping for a
             // player who is there.
             Header(out); out.U16(1u << 1); PutVarint(out, 32u << SlotFloatCount); PutVarint(out, 20); NoRocketsNorDeaths(out); }},
        {"an attacker beyond the slots", [](net::ByteWriter& out) {
             // Slots run from 0 to MaxPlayers - 1, so MaxPlayers is the first number out of range.
             Header(out); out.U16(1u << 1); PutVarint(out, (1u << SlotFloatCount) | (8u << SlotFloatCount)); out.U8(1);
             out.U8(MaxPlayers); NoRocketsNorDeaths(out); }},
        {"a rocket of nobody", [](net::ByteWriter& out) { Header(out); OneRocket(out, MaxPlayers, 1); }},
        {"a rocket fired after its snapshot", [](net::ByteWriter& out) { Header(out); OneRocket(out, 1, 51); }},
        {"too many rockets", [](net::ByteWriter& out) { Header(out); out.U16(0); PutVarint(out, MaxRockets + 1); }},
        {"a blast of a rocket never told", [](net::ByteWriter& out) {
             // The first list is empty and there is no base, so serial 9 in the list of blasts
             // matches no rocket.
             Header(out); out.U16(0); PutVarint(out, 0); PutVarint(out, 1); PutVarint(out, 9); PutVarint(out, 0);
             PutVarint(out, 0); PutVarint(out, 0); }},
        {"a rocket gone that never was", [](net::ByteWriter& out) {
             Header(out); out.U16(0); PutVarint(out, 0); PutVarint(out, 0); PutVarint(out, 1); PutVarint(out, 9); PutVarint(out, 0); }},
        {"too many deaths", [](net::ByteWriter& out) {
             Header(out); out.U16(0); for (int list = 0; list < 3; ++list) PutVarint(out, 0); PutVarint(out, MaxSnapDeaths + 1); }},
        {"a death of nobody", [](net::ByteWriter& out) {
             // A death is a distance back in steps, a slot and a line of text; here the slot alone
             // is wrong.
             Header(out); out.U16(0); for (int list = 0; list < 3; ++list) PutVarint(out, 0); PutVarint(out, 1);
             PutVarint(out, 0); out.U8(MaxPlayers); out.Text("x"); }},
        {"a varint that never ends", [](net::ByteWriter& out) { for (int i = 0; i < 12; ++i) out.U8(0xFF); }},
        {"an input step beyond any", [](net::ByteWriter& out) {
             // Written by hand because Header puts 0 for the input step. The value is far beyond
             // what a 32-bit step can hold.
             PutVarint(out, 50); PutVarint(out, 0); out.U8(Viewer); out.U32(0); out.U32(0);
             PutSigned(out, INT64_MAX - 10); PutSigned(out, 0); PutSigned(out, 0); PutVarint(out, 0);
             out.U8(DefaultSnapRate); out.U16(0); NoRocketsNorDeaths(out); }},
    };
    // The case with a base is given this one of step 45, while its body says that it has none.
    const Snapshot_t base = Match(45, 2, 0);
    // Has players and rockets of its own, so that a reader which changed its result before
    // refusing would be noticed.
    const Snapshot_t untouched = Match(7, 3, 2);
    for (const Malformed_t& c : cases) {
        SCOPED_TRACE(c.name);
        net::ByteWriter out(4096);
        c.write(out);
        const std::vector<uint8_t> bytes = out.Take();
        Snapshot_t read = untouched;
        EXPECT_EQ(ReadSnapshot(bytes, c.withBase ? &base : nullptr, read), SnapVerdict::Malformed);
        EXPECT_EQ(read, untouched);
    }
}

TEST(SnapshotCodec, ASnapshotWhosePlayersAreNotTheServersIsAMismatch)
{
    const Snapshot_t snapshot = Match(60, 4, 3);
    std::vector<uint8_t> body = WriteSnapshot(snapshot, nullptr);
    uint32_t base = 99;
    ASSERT_TRUE(SnapshotBase(body, base));
    EXPECT_EQ(base, 0u);
    // The offset holds while step and base distance take one byte each, as varints below 128 do:
    // 60 and 0 here. A step of 128 or more in Match would move the checksum.
    body[2 + 1 + 4] ^= 0x40;  // the view checksum, after step, base distance, viewer and state checksum
    Snapshot_t read = Match(7, 3, 2);
    const Snapshot_t untouched = read;
    EXPECT_EQ(ReadSnapshot(body, nullptr, read), SnapVerdict::Mismatch);
    EXPECT_EQ(read, untouched);
}

TEST(SnapshotCodec, ADeltaAgainstTheWrongBaseIsRefused)
{
    const Snapshot_t base = Match(100, 4, 2), now = Match(104, 4, 3);
    const std::vector<uint8_t> body = WriteSnapshot(now, &base);
    // The body holds the distance 4, and 104 - 4 gives the base's step of 100.
    uint32_t named = 0;
    ASSERT_TRUE(SnapshotBase(body, named));
    EXPECT_EQ(named, 100u);
    Snapshot_t other = base, read;
    // The contents are the same and the step alone is wrong, which is enough for a refusal.
    other.step = 101;
    EXPECT_EQ(ReadSnapshot(body, &other, read), SnapVerdict::Malformed);
    EXPECT_EQ(ReadSnapshot(body, nullptr, read), SnapVerdict::Malformed);
    // A base made for another viewer cannot serve, since it has a different slot in exact floats,
    // so the writer returns an empty body.
    const Snapshot_t otherViewer = EmptySnapshot(Viewer + 1);
    EXPECT_TRUE(WriteSnapshot(now, &otherViewer).empty());
    EXPECT_TRUE(WriteSnapshot(base, &now).empty()) << "a base is older";
}

}  // namespace
