/*
 * Packs a snapshot into bytes as changes against a base, and rebuilds it from them. WriteSnapshot
 * puts down a header, then players, rockets and deaths; ReadSnapshot takes them in the same order,
 * so a change to one side needs the same change in the other. The header goes first because the
 * step, base and viewer decide how the rest is decoded. Both ends must hold the same base: player
 * fields are differences from it, and rockets are edits to its list. Reading fills a local
 * snapshot, handed over only once the limits hold and the view checksum agrees.
 */
#include "Zandor_snap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "Zandor_wire.h"

namespace {

// Grid counts per unit of each of SlotFloats for a player other than the viewer: what
// the client draws fine, what it only extrapolates with coarse (speeds, turning rates), so
// that a busy player costs few bytes. The timers of hit credit and firing (grid 0) are
// the server's business alone: the client neither fires nor credits for another player.
constexpr double TurnGrid = 65536.0 / 360;
// PositionGrid must stay a whole multiple of SpeedGrid: Expected casts their ratio, here 8, to an
// integer, and a fraction would be cut off.
constexpr double PositionGrid = 64, SpeedGrid = 8;
// In the order of SlotFloats. With a grid of 0, GridCount and FloatOf both give 0, so the field
// never differs between two players on the grid.
constexpr double SlotGrid[SlotFloatCount] = {0, PositionGrid, PositionGrid, PositionGrid, TurnGrid, TurnGrid, SpeedGrid,
                                             SpeedGrid, SpeedGrid, 1, 1, 0, 64, 64};
// Another player's rocket: its place to 1/256 unit, its direction to 1/16384.
constexpr double RocketPlaceGrid = 256, RocketDirectionGrid = 16384;
// Indexes into SlotFloats, so reordering that table means changing these, SlotGrid and MaskOrder
// with it.
constexpr size_t PositionField = 1, VelocityField = 6;  // x, y, z and velX, velY, velZ follow
// The order of the floats' bits in a player's change mask, the busiest first so that a
// moving player's mask fits in one byte; the other fields' bits follow.
constexpr int MaskOrder[SlotFloatCount] = {1, 2, 3, 6, 7, 8, 5, 4, 0, 11, 9, 10, 12, 13};
constexpr uint32_t PresentChanged = 1u << SlotFloatCount;
constexpr uint32_t NameChanged = PresentChanged << 1;
constexpr uint32_t FragsChanged = PresentChanged << 2;
constexpr uint32_t AttackerChanged = PresentChanged << 3;
constexpr uint32_t FlagsChanged = PresentChanged << 4;
constexpr uint32_t PingChanged = PresentChanged << 5;
// Each bit a change mask may hold: fourteen floats and six other fields make 20 bits, at most
// 1048575. ReadPlayer refuses a larger mask, as it could not tell what an unknown bit brings with
// it.
constexpr uint32_t KnownPlayerChanges = (PingChanged << 1) - 1;
constexpr uint16_t KnownFlags = (1u << std::size(SlotFlags)) - 1;
// No grid count of the match's limits comes near this; a delta beyond it is not the server's.
constexpr int64_t GridCountLimit = int64_t{1} << 44;
// A rocket leaves the box or meets the ground long before, and its blast ends soon after.
constexpr uint32_t MaxRocketSteps = 2048;

// The way back from a stored value to the game's float: exact values are the float's own 32 bits,
// others a count, so a position count of 96 gives 96 / 64 = 1.5.
float FloatOf(int64_t value, size_t field, bool exact)
{
    if (exact)
        return std::bit_cast<float>(static_cast<uint32_t>(value));
    // Keeps the division below from dividing by zero.
    if (SlotGrid[field] == 0)
        return 0;
    return static_cast<float>(static_cast<double>(value) / SlotGrid[field]);
}

// Halves away from zero. Only the server rounds, so its own platform's way is the one.
int64_t Nearest(double value)
{
    // The cast cuts towards zero, so half is added away from zero first: 2.5 becomes 3 and -2.5
    // becomes -3.
    return static_cast<int64_t>(value < 0 ? value - 0.5 : value + 0.5);
}

// The nearest grid count whose value stays within the field's limits.
int64_t GridCount(float value, size_t field)
{
    if (SlotGrid[field] == 0)
        return 0;
    // Rounding can step just past a limit that lies between two counts. With a highest position of
    // 10.01, the value 10.01 gives 640.64, rounded to 641 or 10.0156, so it goes back to 640. One
    // count is enough for a value that was itself within the limits.
    int64_t count = Nearest(static_cast<double>(value) * SlotGrid[field]);
    if (FloatOf(count, field, false) > SlotFloats[field].highest)
        count -= 1;
    if (FloatOf(count, field, false) < SlotFloats[field].lowest)
        count += 1;
    return count;
}

// An empty slot still has values, those of a default PlayerSlot, as bits or as grid counts
// depending on exact. SnapPlayerOf marks its result present, so that is undone here.
SnapPlayer_t EmptyPlayer(bool exact)
{
    SnapPlayer_t player = SnapPlayerOf(PlayerSlot{}, "", exact);
    player.present = false;
    return player;
}

// Float bits follow MaskOrder, not the field numbers: a change of x, field 1, sets bit 0. Values
// are compared with the base itself and not with Expected, because the reader leaves a field
// without a bit at the base's value. A result of 0 leaves the slot out of the message.
uint32_t ChangesOf(const SnapPlayer_t& now, const SnapPlayer_t& base)
{
    uint32_t changes = (now.present != base.present ? PresentChanged : 0) | (now.name != base.name ? NameChanged : 0) |
                       (now.frags != base.frags ? FragsChanged : 0) |
                       (now.lastAttacker != base.lastAttacker ? AttackerChanged : 0) |
                       (now.flags != base.flags ? FlagsChanged : 0) | (now.pingMs != base.pingMs ? PingChanged : 0);
    for (size_t bit = 0; bit < SlotFloatCount; ++bit)
        if (now.values[MaskOrder[bit]] != base.values[MaskOrder[bit]])
            changes |= 1u << bit;
    return changes;
}

// Another player's position is told against where its base speed has carried it since
// the base, in whole grid counts, the same on both ends.
// Where the base's speed carries a position over steps; a base no state gives (a forged
// one, far beyond every limit) stops at the ends of the number range instead of overflowing.
int64_t Expected(const SnapPlayer_t& base, size_t field, uint32_t steps)
{
    // Only x, y and z are carried forward; for any other field the best guess is the base's own
    // value.
    if (field < PositionField || field >= PositionField + 3)
        return base.values[field];
    // Pairs each place with the speed on its axis: field 2, y, takes field 7, velY. The wide type
    // holds the product below for any 64-bit speed.
    const __int128 velocity = base.values[field - PositionField + VelocityField];
    // Speeds are per 100 steps, and the grid ratio turns speed counts into position counts. From x
    // 640 with velX 80, 50 steps give 640 + 80 * 8 * 50 / 100 = 960. Integer arithmetic keeps both
    // ends on the same count, which floating point might not.
    const __int128 expected =
        base.values[field] + velocity * static_cast<int64_t>(PositionGrid / SpeedGrid) * steps / 100;
    return static_cast<int64_t>(std::clamp<__int128>(expected, INT64_MIN, INT64_MAX));
}

// The viewer's floats go as the bits that changed: a slowly changing value keeps its sign,
// exponent and high bits, and its varint is short.
void WritePlayer(net::ByteWriter& out, const SnapPlayer_t& now, const SnapPlayer_t& base, uint32_t changes, bool exact,
                 uint32_t steps)
{
    // The mask tells the reader which fields follow, so the order of the writes below is part of
    // the format and ReadPlayer repeats it.
    PutVarint(out, changes);
    for (size_t bit = 0; bit < SlotFloatCount; ++bit) {
        if (!(changes & (1u << bit)))
            continue;
        const int field = MaskOrder[bit];
        // A player that moved just as its base speed foretold has a delta of 0. It is still
        // written, because without the mask bit the reader would leave the position where the base
        // had it. With 960 expected and 963 reached, 3 goes out.
        if (exact)
            PutVarint(out, static_cast<uint64_t>(now.values[field] ^ base.values[field]));
        else
            PutSigned(out, now.values[field] - Expected(base, field, steps));
    }
    if (changes & PresentChanged)
        out.U8(now.present);
    if (changes & NameChanged)
        out.Text(now.name);
    // The difference of two 32-bit counts may need 33 bits, hence the wider type.
    if (changes & FragsChanged)
        PutSigned(out, int64_t{now.frags} - base.frags);
    if (changes & AttackerChanged)
        out.U8(static_cast<uint8_t>(now.lastAttacker));
    if (changes & FlagsChanged)
        out.U16(now.flags);
    if (changes & PingChanged)
        PutVarint(out, static_cast<uint64_t>(now.pingMs));
}

// Used by the writer before sending and by the reader after each record, so both hold players to
// the same limits.
bool PlayerFits(const SnapPlayer_t& player, bool exact)
{
    // An absent player has exactly one form. A slot that empties must have its name, frags and
    // floats reset too, or the snapshot is refused.
    if (!player.present)
        return player == EmptyPlayer(exact);
    if (player.lastAttacker < 0 || player.lastAttacker >= MaxPlayers || (player.flags & ~KnownFlags) ||
        player.pingMs < 0 || player.pingMs > MaxSnapPingMs)
        return false;
    for (size_t field = 0; field < SlotFloatCount; ++field) {
        const int64_t value = player.values[field];
        // FloatOf keeps only the low 32 bits of an exact value, so anything wider must be turned
        // away before it is converted.
        if (exact ? value < 0 || value > UINT32_MAX : value < -GridCountLimit || value > GridCountLimit)
            return false;
        // The limits are tested on the float PlayerOf would produce, not on the stored bits or
        // count.
        if (!WithinLimits(FloatOf(value, field, exact), SlotFloats[field].lowest, SlotFloats[field].highest))
            return false;
    }
    return true;
}

// Rebuilds one player from its record and the base. A failure stays with the reader, so most reads
// go unchecked until the end; after false, player may be half filled and must not be used.
bool ReadPlayer(net::ByteReader& in, const SnapPlayer_t& base, bool exact, uint32_t steps, SnapPlayer_t& player)
{
    uint64_t changes = 0;
    if (GetBounded(in, KnownPlayerChanges, changes) && changes == 0)
        in.Fail();  // a slot unchanged is not written
    if (!in.Ok())
        return false;
    // Fields without a mask bit keep the base's value through this copy.
    player = base;
    for (size_t bit = 0; bit < SlotFloatCount && in.Ok(); ++bit) {
        if (!(changes & (1u << bit)))
            continue;
        const int field = MaskOrder[bit];
        // XOR with the same base bits undoes the writer's XOR. The bound keeps the result within
        // 32 bits when the base's value is.
        if (exact) {
            uint64_t bits = 0;
            GetBounded(in, UINT32_MAX, bits);
            player.values[field] ^= static_cast<int64_t>(bits);
        } else {
            int64_t delta = 0;
            // Two positions within GridCountLimit, plus some travel between them, differ by far
            // less than four times that limit.
            if (GetSigned(in, delta) && (delta < -4 * GridCountLimit || delta > 4 * GridCountLimit))
                in.Fail();
            // Expected may return an end of the 64-bit range, where a plain signed addition could
            // overflow, which C++ leaves undefined.
            if (__builtin_add_overflow(Expected(base, field, steps), delta, &player.values[field]))
                in.Fail();
        }
    }
    if (changes & PresentChanged) {
        uint8_t present = 0;
        // Only 0 and 1 are taken, so a player's presence has a single spelling.
        if (in.U8(present) && present > 1)
            in.Fail();
        player.present = present == 1;
    }
    if (changes & NameChanged)
        in.Text(player.name, MaxSnapNameBytes);
    if (changes & FragsChanged) {
        int64_t delta = 0;
        // Keeps the sum within 32 bits: from a base of 10 frags the largest delta taken is
        // 2147483637.
        if (GetSigned(in, delta) && (delta < INT32_MIN - int64_t{base.frags} || delta > INT32_MAX - int64_t{base.frags}))
            in.Fail();
        player.frags = static_cast<int32_t>(base.frags + delta);
    }
    // The slot number is not judged here: PlayerFits does that below, together with the flags.
    if (changes & AttackerChanged) {
        uint8_t attacker = 0;
        in.U8(attacker);
        player.lastAttacker = attacker;
    }
    if (changes & FlagsChanged)
        in.U16(player.flags);
    if (changes & PingChanged) {
        uint64_t ping = 0;
        GetBounded(in, MaxSnapPingMs, ping);
        player.pingMs = static_cast<int32_t>(ping);
    }
    // Checked on the finished player rather than field by field, since whether a value is allowed
    // depends on whether the player is present.
    if (in.Ok() && !PlayerFits(player, exact))
        in.Fail();
    return in.Ok();
}

// Two passes, because the mask of changed slots goes ahead of their records. Slots 0 and 3 changed
// gives a mask of 9; its 16 bits cap the number of slots that can be told.
void WritePlayers(net::ByteWriter& out, const Snapshot_t& now, const Snapshot_t& base)
{
    std::array<uint32_t, MaxPlayers> changes{};
    uint16_t slots = 0;
    for (int p = 0; p < MaxPlayers; ++p) {
        changes[p] = ChangesOf(now.players[p], base.players[p]);
        if (changes[p])
            slots |= static_cast<uint16_t>(1u << p);
    }
    out.U16(slots);
    for (int p = 0; p < MaxPlayers; ++p)
        if (changes[p])
            WritePlayer(out, now.players[p], base.players[p], changes[p], p == now.viewer, now.step - base.step);
}

// Needs now.step and now.viewer set already: they give the steps to carry positions over, and
// which slot is read as exact bits.
void ReadPlayers(net::ByteReader& in, const Snapshot_t& base, Snapshot_t& now)
{
    uint16_t slots = 0;
    in.U16(slots);
    now.players = base.players;
    for (int p = 0; p < MaxPlayers && in.Ok(); ++p)
        if (slots & (1u << p))
            ReadPlayer(in, base.players[p], p == now.viewer, now.step - base.step, now.players[p]);
}

// A binary search, so the list must be in rising serial order. The pointer it returns leads into
// that list and lasts only until the list changes; null means no such serial.
const SnapRocket_t* FindRocket(const std::vector<SnapRocket_t>& rockets, uint32_t serial)
{
    const auto at = std::ranges::lower_bound(rockets, serial, {}, &SnapRocket_t::serial);
    return at != rockets.end() && at->serial == serial ? &*at : nullptr;
}

// The values are lined up with RocketFloats, directions before places, unlike the order they
// travel in.
bool RocketFits(const SnapRocket_t& rocket, uint32_t step)
{
    const float values[] = {rocket.dirX, rocket.dirY, rocket.dirZ, rocket.x, rocket.y, rocket.z};
    for (size_t i = 0; i < std::size(values); ++i)
        if (!WithinLimits(values[i], RocketFloats[i].lowest, RocketFloats[i].highest))
            return false;
    // spawnStep <= step must come before the subtraction, which is unsigned and would wrap for a
    // later spawn. At step 5000 a rocket fired at 2952 is 2048 steps old and passes; one fired at
    // 2951 does not.
    return rocket.owner >= 0 && rocket.owner < MaxPlayers && rocket.spawnStep <= step &&
           step - rocket.spawnStep <= MaxRocketSteps &&
           (!rocket.exploded || (rocket.explodeStep >= rocket.spawnStep && rocket.explodeStep <= step));
}

// Serials rise through each list; each is written as its distance from the one before.
void PutSerials(net::ByteWriter& out, const std::vector<const SnapRocket_t*>& rockets, bool withRecord, uint32_t step,
                int viewer)
{
    // With withRecord each rocket is told in full, as for one new to the client; without it only
    // the serial and the explosion step go out.
    PutVarint(out, rockets.size());
    uint32_t before = 0;
    for (const SnapRocket_t* rocket : rockets) {
        // Serials 5, 9 and 12 go out as 5, 4 and 3. NextSerial adds them up again.
        PutVarint(out, rocket->serial - before);
        before = rocket->serial;
        if (withRecord) {
            // The age and the exploded flag share one number, the flag in the lowest bit: fired 12
            // steps ago and exploded gives 25. It is widened first so that the shift loses no bit.
            PutVarint(out, uint64_t{step - rocket->spawnStep} << 1 | rocket->exploded);
            out.U8(static_cast<uint8_t>(rocket->owner));
            if (rocket->owner == viewer) {
                for (float value : {rocket->x, rocket->y, rocket->z, rocket->dirX, rocket->dirY, rocket->dirZ})
                    out.U32(std::bit_cast<uint32_t>(value));
            } else {
                for (float value : {rocket->x, rocket->y, rocket->z})
                    PutSigned(out, Nearest(value * RocketPlaceGrid));
                // Sixteen bits hold directions from -2 to just under 2. A direction of -0.5 is
                // -8192, sent as 57344, and the reader's cast to int16_t restores the sign.
                for (float value : {rocket->dirX, rocket->dirY, rocket->dirZ})
                    out.U16(static_cast<uint16_t>(Nearest(value * RocketDirectionGrid)));
            }
        }
        // A new rocket still flying has no explosion step to tell, and its record's low bit lets
        // the reader know that none follows.
        if (!withRecord || rocket->exploded)
            PutVarint(out, step - rocket->explodeStep);
    }
}

// Sorts the differences into three lists. With 4 and 7 in the base, and 7 now exploded beside a
// new 9, the lists are 9, 7 and 4. A rocket in both snapshots and otherwise unchanged costs
// nothing, and no other change to it is told.
void WriteRockets(net::ByteWriter& out, const Snapshot_t& now, const Snapshot_t& base)
{
    std::vector<const SnapRocket_t*> fresh, exploded, gone;
    for (const SnapRocket_t& rocket : now.rockets) {
        const SnapRocket_t* before = FindRocket(base.rockets, rocket.serial);
        // A rocket both fired and exploded since the base goes in this list alone, as its record
        // carries the explosion as well.
        if (!before)
            fresh.push_back(&rocket);
        else if (rocket.exploded && !before->exploded)
            exploded.push_back(&rocket);
    }
    for (const SnapRocket_t& rocket : base.rockets)
        if (!FindRocket(now.rockets, rocket.serial))
            gone.push_back(&rocket);
    PutSerials(out, fresh, true, now.step, now.viewer);
    PutSerials(out, exploded, false, now.step, now.viewer);
    PutVarint(out, gone.size());
    uint32_t before = 0;
    for (const SnapRocket_t* rocket : gone) {
        PutVarint(out, rocket->serial - before);
        before = rocket->serial;
    }
}

// The next serial of a list: above the one before it (the first may be 0).
bool NextSerial(net::ByteReader& in, bool first, uint32_t& serial)
{
    // The bound stops the running serial from wrapping past 32 bits, and refusing a distance of 0
    // after the first entry rules out duplicates within a list.
    uint64_t distance = 0;
    if (GetBounded(in, UINT32_MAX - serial, distance) && !first && distance == 0)
        in.Fail();
    serial += static_cast<uint32_t>(distance);
    return in.Ok();
}

// The bound by step keeps the result from falling below 0: at step 500, 20 back gives 480.
bool ReadStepBack(net::ByteReader& in, uint32_t step, uint32_t& at)
{
    uint64_t back = 0;
    GetBounded(in, step, back);
    at = step - static_cast<uint32_t>(back);
    return in.Ok();
}

// Applies the three lists to a copy of the base's rockets, in the order WriteRockets wrote them.
// New rockets are appended, so the copy may be out of order until the sort near the end; that is
// why FindRocket is asked about the base's list instead.
void ReadRockets(net::ByteReader& in, const Snapshot_t& base, Snapshot_t& now)
{
    std::vector<SnapRocket_t> rockets = base.rockets;
    uint64_t count = 0;
    GetBounded(in, MaxRockets, count);
    uint32_t serial = 0;
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        SnapRocket_t rocket;
        uint8_t owner = 0;
        uint64_t spawn = 0;
        NextSerial(in, i == 0, serial);
        rocket.serial = serial;
        // The largest value allowed is a rocket fired at step 0 and exploded: at step 10 that is
        // 21.
        GetBounded(in, uint64_t{now.step} << 1 | 1, spawn);
        rocket.spawnStep = now.step - static_cast<uint32_t>(spawn >> 1);
        rocket.exploded = spawn & 1;
        in.U8(owner);
        rocket.owner = owner;
        if (owner == now.viewer) {
            for (float* value : {&rocket.x, &rocket.y, &rocket.z, &rocket.dirX, &rocket.dirY, &rocket.dirZ}) {
                uint32_t bits = 0;
                in.U32(bits);
                *value = std::bit_cast<float>(bits);
            }
        } else {
            for (float* value : {&rocket.x, &rocket.y, &rocket.z}) {
                int64_t place = 0;
                if (GetSigned(in, place) && std::abs(place) > RocketReach * RocketPlaceGrid)
                    in.Fail();
                *value = static_cast<float>(static_cast<double>(place) / RocketPlaceGrid);
            }
            for (float* value : {&rocket.dirX, &rocket.dirY, &rocket.dirZ}) {
                uint16_t direction = 0;
                in.U16(direction);
                *value = static_cast<float>(static_cast<int16_t>(direction) / RocketDirectionGrid);
            }
        }
        if (rocket.exploded)
            ReadStepBack(in, now.step, rocket.explodeStep);
        // A serial the base already holds cannot be fired again; adding it would leave two rockets
        // with the same serial.
        if (!in.Ok() || FindRocket(base.rockets, serial) || !RocketFits(rocket, now.step)) {
            in.Fail();
            return;
        }
        rockets.push_back(rocket);
    }
    GetBounded(in, MaxRockets, count);
    serial = 0;
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        uint32_t step = 0;
        NextSerial(in, i == 0, serial);
        ReadStepBack(in, now.step, step);
        const auto at = std::ranges::find(rockets, serial, &SnapRocket_t::serial);
        // The order of these tests matters: a serial found in the base is sure to be in rockets
        // too, as nothing has been erased yet, and only then may at be dereferenced.
        if (!in.Ok() || !FindRocket(base.rockets, serial) || at->exploded) {
            in.Fail();
            return;
        }
        at->exploded = true;
        at->explodeStep = step;
        // Tested again now that the explosion step is known, since it must not lie before the step
        // the rocket was fired in.
        if (!RocketFits(*at, now.step))
            in.Fail();
    }
    GetBounded(in, MaxRockets, count);
    serial = 0;
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        NextSerial(in, i == 0, serial);
        const auto at = std::ranges::find(rockets, serial, &SnapRocket_t::serial);
        // Serials rise strictly within the list, so no rocket is erased twice and one found in the
        // base is still here to erase.
        if (!in.Ok() || !FindRocket(base.rockets, serial)) {
            in.Fail();
            return;
        }
        rockets.erase(at);
    }
    // Restores the rising order that FindRocket needs when this snapshot serves as a base, and
    // that ViewChecksum depends on, as it mixes rockets in list order.
    std::ranges::sort(rockets, {}, &SnapRocket_t::serial);
    // Rockets the base kept but the delta no longer mentions must still be young enough.
    if (rockets.size() > MaxRockets || !std::ranges::all_of(rockets, [&](const SnapRocket_t& r) { return RocketFits(r, now.step); }))
        in.Fail();
    now.rockets = std::move(rockets);
}

// Deaths are written whole, without looking at a base: the list is expected to hold just those
// since it.
void WriteDeaths(net::ByteWriter& out, const Snapshot_t& now)
{
    PutVarint(out, now.deaths.size());
    for (const SnapDeath_t& death : now.deaths) {
        PutVarint(out, now.step - death.step);
        out.U8(static_cast<uint8_t>(death.victim));
        out.Text(death.line);
    }
}

// Takes no more than MaxSnapDeaths entries, and stops at the first one that fails.
void ReadDeaths(net::ByteReader& in, Snapshot_t& now)
{
    uint64_t count = 0;
    GetBounded(in, MaxSnapDeaths, count);
    now.deaths.clear();
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        SnapDeath_t death;
        uint8_t victim = 0;
        ReadStepBack(in, now.step, death.step);
        if (in.U8(victim) && victim >= MaxPlayers)
            in.Fail();
        death.victim = victim;
        in.Text(death.line, MaxKillLineBytes);
        now.deaths.push_back(std::move(death));
    }
}

// Run before writing, so that nothing goes out with players, deaths or a rate the reader would
// refuse. The step of a death must not be later than the snapshot's, as it is written as an
// unsigned distance back.
bool SnapshotFits(const Snapshot_t& snapshot, const Snapshot_t* base)
{
    const bool deathsFit = snapshot.deaths.size() <= MaxSnapDeaths &&
                           std::ranges::all_of(snapshot.deaths, [&](const SnapDeath_t& d) {
                               return d.step <= snapshot.step && d.victim >= 0 && d.victim < MaxPlayers &&
                                      d.line.size() <= MaxKillLineBytes;
                           });
    if (snapshot.viewer < 0 || snapshot.viewer >= MaxPlayers || snapshot.snapshotRate < LowestSnapRate ||
        snapshot.snapshotRate > HighestSnapRate)
        return false;
    for (int p = 0; p < MaxPlayers; ++p)
        if (snapshot.players[p].name.size() > MaxSnapNameBytes || !PlayerFits(snapshot.players[p], p == snapshot.viewer))
            return false;
    // A base for another viewer holds a different slot as bits, so its values could not be
    // compared. It must be strictly older because a distance of 0 says there is no base.
    return snapshot.rockets.size() <= MaxRockets && deathsFit && (!base || (base->viewer == snapshot.viewer && base->step < snapshot.step));
}

// leadFrom 0 on the wire: far beyond any distance a real step has from the snapshot's.
constexpr int64_t NoLeadFrom = int64_t{1} << 40;
// No step of 32 bits is further than this from another.
constexpr int64_t StepDistanceLimit = int64_t{1} << 33;

// The bytes before the players: what the base step's reader needs first.
constexpr size_t MaxStepBytes = 5;

}  // namespace

// Leaves pingMs at 0, since a PlayerSlot is not asked for it; the caller fills it in. The name is
// cut by bytes to what the wire allows.
SnapPlayer_t SnapPlayerOf(const PlayerSlot& player, const std::string& name, bool exact)
{
    SnapPlayer_t snap;
    snap.present = true;
    snap.name = name.substr(0, MaxSnapNameBytes);
    snap.frags = player.frags;
    snap.lastAttacker = player.lastAttacker;
    for (size_t i = 0; i < std::size(SlotFlags); ++i)
        if (player.*SlotFlags[i])
            snap.flags |= static_cast<uint16_t>(1u << i);
    for (size_t field = 0; field < SlotFloatCount; ++field) {
        const float value = player.*SlotFloats[field].field;
        // Going through uint32_t keeps a negative float's top bit from spreading into the upper
        // half: -1.0 is stored as 3212836864, which PlayerFits accepts.
        snap.values[field] = exact ? int64_t{std::bit_cast<uint32_t>(value)} : GridCount(value, field);
    }
    return snap;
}

// Name, presence and ping have no place in the result, so a caller must take them from snap. For a
// player on the grid the fields with grid 0 come back as 0.
PlayerSlot PlayerOf(const SnapPlayer_t& snap, bool exact)
{
    PlayerSlot player;
    player.frags = snap.frags;
    player.lastAttacker = snap.lastAttacker;
    for (size_t i = 0; i < std::size(SlotFlags); ++i)
        player.*SlotFlags[i] = (snap.flags >> i) & 1;
    for (size_t field = 0; field < SlotFloatCount; ++field)
        player.*SlotFloats[field].field = FloatOf(snap.values[field], field, exact);
    return player;
}

// The empty matches are built once, at the first call, and handed out as copies. In each, the
// viewer's own slot is in exact form and the others on the grid, as PlayerFits expects.
Snapshot_t EmptySnapshot(int viewer)
{
    static const std::array<Snapshot_t, MaxPlayers> empties = [] {
        std::array<Snapshot_t, MaxPlayers> made;
        for (int v = 0; v < MaxPlayers; ++v) {
            made[v].viewer = v;
            for (int p = 0; p < MaxPlayers; ++p)
                made[v].players[p] = EmptyPlayer(p == v);
        }
        return made;
    }();
    // A number outside the slots must not index the array. It gets slot 0's match with the number
    // left as given, which SnapshotFits refuses.
    if (viewer < 0 || viewer >= MaxPlayers) {
        Snapshot_t none = empties[0];
        none.viewer = viewer;
        return none;
    }
    return empties[viewer];
}

// Must run before WriteSnapshot, whose view checksum is taken over the floats as they stand.
// Unrounded ones would not match what the client decodes. A place of 1.3 becomes 333 / 256 =
// 1.30078125.
void QuantiseRockets(Snapshot_t& snapshot)
{
    for (SnapRocket_t& rocket : snapshot.rockets) {
        // The viewer's own rockets travel as full float bits and need no rounding.
        if (rocket.owner == snapshot.viewer)
            continue;
        for (float* value : {&rocket.x, &rocket.y, &rocket.z})
            *value = static_cast<float>(static_cast<double>(Nearest(*value * RocketPlaceGrid)) / RocketPlaceGrid);
        for (float* value : {&rocket.dirX, &rocket.dirY, &rocket.dirZ})
            *value = static_cast<float>(static_cast<double>(Nearest(*value * RocketDirectionGrid)) / RocketDirectionGrid);
    }
}

// Replays the flight from the stored place, which is already that of the end of the spawn step.
// Fired at 100 and exploded at 110, the rocket has made 5 moves at step 105; at 113 it has made
// 10, and its blast has aged 3 steps.
Rocket RocketAt(const SnapRocket_t& snap, uint32_t step)
{
    Rocket rocket;
    rocket.owner = snap.owner;
    rocket.serial = snap.serial;
    rocket.dirX = snap.dirX, rocket.dirY = snap.dirY, rocket.dirZ = snap.dirZ;
    rocket.x = snap.x, rocket.y = snap.y, rocket.z = snap.z;
    const uint32_t flownUntil = snap.exploded ? std::min(step, snap.explodeStep) : step;
    // Added up one step at a time because each addition rounds; a single multiplication could end
    // on slightly different floats.
    for (uint32_t s = snap.spawnStep; s < flownUntil; ++s) {
        rocket.x += rocket.dirX;
        rocket.y += rocket.dirY;
        rocket.z += rocket.dirZ;
    }
    if (snap.exploded && step >= snap.explodeStep) {
        rocket.blastAge = BlastStartAge;
        for (uint32_t s = snap.explodeStep; s < step; ++s)
            rocket.blastAge += BlastAgeStep;
    }
    return rocket;
}

uint32_t ViewChecksum(const Snapshot_t& snapshot)
{
    // FNV-1a over the fields as 32-bit words: cheap beside the snapshot's own writing.
    uint64_t hash = 0xcbf29ce484222325ull;
    // Takes both halves of a 64-bit word, the low one first, so grid counts wider than 32 bits
    // count in full.
    const auto mix = [&](uint64_t word) {
        hash = (hash ^ (word & 0xFFFFFFFF)) * 0x100000001b3ull;
        hash = (hash ^ (word >> 32)) * 0x100000001b3ull;
    };
    for (const SnapPlayer_t& player : snapshot.players) {
        // Each field has its own bits: present in bit 0, flags from bit 8, the attacker from bit
        // 32. The cast to unsigned stops a negative number from spreading over its neighbours.
        mix(player.present | uint64_t{player.flags} << 8 | uint64_t{static_cast<uint32_t>(player.lastAttacker)} << 32);
        // The name's length is mixed in ahead of its characters, so the hash also covers where the
        // name ends.
        mix(static_cast<uint32_t>(player.frags) | uint64_t{player.name.size()} << 32);
        mix(static_cast<uint32_t>(player.pingMs));
        for (char c : player.name)
            mix(static_cast<uint8_t>(c));
        for (int64_t value : player.values)
            mix(static_cast<uint64_t>(value));
    }
    for (const SnapRocket_t& rocket : snapshot.rockets) {
        mix(rocket.serial | uint64_t{rocket.spawnStep} << 32);
        // The explosion step counts only for an exploded rocket, so a leftover value in a flying
        // one cannot cause a mismatch.
        mix(static_cast<uint32_t>(rocket.owner) | uint64_t{rocket.exploded ? rocket.explodeStep : UINT32_MAX} << 32);
        for (float value : {rocket.x, rocket.y, rocket.z, rocket.dirX, rocket.dirY, rocket.dirZ})
            mix(std::bit_cast<uint32_t>(value));
    }
    // Folds the upper half into the lower, so that all 64 bits have a say in the result.
    return static_cast<uint32_t>(hash ^ hash >> 32);
}

std::vector<uint8_t> WriteSnapshot(const Snapshot_t& snapshot, const Snapshot_t* base)
{
    // An empty result means the snapshot or base was refused; SnapshotMessages then makes no
    // messages from it.
    if (!SnapshotFits(snapshot, base))
        return {};
    const Snapshot_t empty = EmptySnapshot(snapshot.viewer);
    const Snapshot_t& from = base ? *base : empty;
    net::ByteWriter out(net::MaxParts * MaxPartMessageBytes);
    PutVarint(out, snapshot.step);
    // Told as a distance, which is short for a recent base; 0 is free to mean none, as a base is
    // strictly older.
    PutVarint(out, base ? snapshot.step - base->step : 0);
    out.U8(static_cast<uint8_t>(snapshot.viewer));
    out.U32(snapshot.stateChecksum);
    out.U32(ViewChecksum(snapshot));
    // The input steps go as distances from the snapshot's step; leadFrom 0 as 0.
    PutSigned(out, int64_t{snapshot.inputAck} - snapshot.step);
    PutSigned(out, snapshot.lead);
    // At step 1000, a leadFrom of 990 goes out as -10. The marker for none lies far outside any
    // real distance, so the two cannot be confused.
    PutSigned(out, snapshot.leadFrom ? int64_t{snapshot.leadFrom} - snapshot.step : NoLeadFrom);
    PutVarint(out, snapshot.lateInputs);
    out.U8(static_cast<uint8_t>(snapshot.snapshotRate));
    WritePlayers(out, snapshot, from);
    WriteRockets(out, snapshot, from);
    WriteDeaths(out, snapshot);
    return out.Take();
}

std::vector<std::vector<uint8_t>> SnapshotMessages(std::span<const uint8_t> body, uint16_t number)
{
    const auto withKind = [](MessageKind kind, std::span<const uint8_t> bytes) {
        std::vector<uint8_t> message;
        message.reserve(bytes.size() + 1);
        message.push_back(static_cast<uint8_t>(kind));
        message.insert(message.end(), bytes.begin(), bytes.end());
        return message;
    };
    std::vector<std::vector<uint8_t>> messages;
    if (body.empty())
        return messages;
    // Strictly less, because the kind byte still has to fit in the message.
    if (body.size() < MaxMessageBytes) {
        messages.push_back(withKind(MessageKind::Snapshot, body));
        return messages;
    }
    // Each part gets its own kind byte, put on after the split.
    for (const std::vector<uint8_t>& part : net::SplitMessage(body, number, MaxPartMessageBytes))
        messages.push_back(withKind(MessageKind::SnapshotPart, part));
    return messages;
}

// Lets a receiver find the right base before it calls ReadSnapshot, without decoding the rest.
bool SnapshotBase(std::span<const uint8_t> body, uint32_t& baseStep)
{
    // Two 32-bit varints take at most 10 bytes, so no more are looked at; the smaller size is used
    // because first() may not ask for more than there is.
    net::ByteReader in(body.first(std::min(body.size(), 2 * MaxStepBytes)));
    uint64_t step = 0, back = 0;
    if (!GetBounded(in, UINT32_MAX, step) || !GetBounded(in, step, back))
        return false;
    // back is at most step, so this cannot go below 0: step 500 and 20 back name base 480.
    baseStep = back == 0 ? 0 : static_cast<uint32_t>(step - back);
    return true;
}

SnapVerdict ReadSnapshot(std::span<const uint8_t> body, const Snapshot_t* base, Snapshot_t& snapshot)
{
    net::ByteReader in(body);
    Snapshot_t read;
    uint64_t step = 0, back = 0, late = 0;
    int64_t lead = 0, ack = 0, leadFrom = 0;
    uint8_t viewer = 0, rate = 0;
    uint32_t viewChecksum = 0;
    GetBounded(in, UINT32_MAX, step);
    GetBounded(in, step, back);
    in.U8(viewer);
    in.U32(read.stateChecksum);
    in.U32(viewChecksum);
    // Bounds the distance before the step is added to it, so that sum cannot overflow. The marker
    // for no leadFrom is let through here and sorted out afterwards.
    const auto distance = [&](int64_t& value) {
        if (GetSigned(in, value) && value != NoLeadFrom && (value < -StepDistanceLimit || value > StepDistanceLimit))
            in.Fail();
    };
    distance(ack);
    if (GetSigned(in, lead) && (lead < INT32_MIN || lead > INT32_MAX))
        in.Fail();
    distance(leadFrom);
    GetBounded(in, UINT32_MAX, late);
    if (in.U8(rate) && (rate < LowestSnapRate || rate > HighestSnapRate))
        in.Fail();
    if (!in.Ok())
        return SnapVerdict::Malformed;
    ack += static_cast<int64_t>(step);
    const bool hasLeadFrom = leadFrom != NoLeadFrom;
    leadFrom = hasLeadFrom ? leadFrom + static_cast<int64_t>(step) : 0;
    // An ack that came as the marker is far above 32 bits after the addition and fails here. A
    // leadFrom given as a distance must come to at least 1, since 0 already means none.
    if (ack < 0 || ack > UINT32_MAX || leadFrom < (hasLeadFrom ? 1 : 0) || leadFrom > UINT32_MAX)
        in.Fail();
    read.step = static_cast<uint32_t>(step);
    read.viewer = viewer;
    read.inputAck = static_cast<uint32_t>(ack);
    read.lead = static_cast<int32_t>(lead);
    read.leadFrom = static_cast<uint32_t>(leadFrom);
    read.lateInputs = static_cast<uint32_t>(late);
    read.snapshotRate = rate;
    // The caller's base must be the very one the bytes name: none when the distance is 0,
    // otherwise one at exactly that step.
    const bool baseFits = (back == 0) == (base == nullptr) && (!base || base->step == step - back);
    // Must stand before the players are read: viewer picks the exact slot, and a base for another
    // viewer holds its values in another form.
    if (!in.Ok() || !baseFits || viewer >= MaxPlayers || (base && base->viewer != viewer))
        return SnapVerdict::Malformed;
    const Snapshot_t empty = EmptySnapshot(viewer);
    ReadPlayers(in, base ? *base : empty, read);
    ReadRockets(in, base ? *base : empty, read);
    ReadDeaths(in, read);
    // Bytes left over after the deaths make the body Malformed as well.
    if (!in.AtEnd())
        return SnapVerdict::Malformed;
    // Compared after everything is put together, so a base that differs from the server's shows up
    // here even though each field was within its limits.
    if (ViewChecksum(read) != viewChecksum)
        return SnapVerdict::Mismatch;
    snapshot = std::move(read);
    return SnapVerdict::Good;
}
