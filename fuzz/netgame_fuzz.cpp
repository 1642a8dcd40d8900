// The game's messages as a client or a server reads them from a peer: the first byte picks
// the reader (a step input packet, a whole snapshot, a snapshot against a base the reader
// holds). A message refused must change nothing; one taken must write back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Zandor_snap.h"
#include "Zandor_usercmd.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// A base a client might hold: players about, rockets of the viewer's and of others.
Snapshot_t Base()
{
    Snapshot_t base = EmptySnapshot(2);
    base.step = 1000;
    for (int p = 0; p < 6; ++p) {
        PlayerSlot player;
        player.x = 10.5f * p, player.y = 64, player.z = p, player.velZ = -3, player.frags = p;
        base.players[p] = SnapPlayerOf(player, "Player", p == base.viewer);
    }
    for (uint32_t r = 0; r < 8; ++r) {
        SnapRocket_t rocket;
        rocket.serial = 40 + r * 2, rocket.owner = static_cast<int32_t>(r % 4), rocket.spawnStep = 990 + r;
        rocket.x = 20, rocket.y = 30, rocket.z = 4, rocket.dirX = 1;
        rocket.exploded = r % 3 == 0;
        rocket.explodeStep = rocket.spawnStep + 1;
        base.rockets.push_back(rocket);
    }
    QuantiseRockets(base);
    return base;
}

void Inputs(std::span<const uint8_t> bytes)
{
    const InputPacket_t untouched{1, 2, {InputStep_t{}}};
    InputPacket_t packet = untouched;
    if (!ReadInputPacket(bytes, packet)) {
        Check(packet == untouched);
        return;
    }
    InputPacket_t again;
    Check(ReadInputPacket(WriteInputPacket(packet), again) && again == packet);
    for (const InputStep_t& step : packet.steps)
        Check(std::isfinite(ToStepInput(step).yawTurn) && std::isfinite(ToStepInput(step).pitchTurn));
}

void Snapshot(std::span<const uint8_t> bytes, bool withBase)
{
    static const Snapshot_t base = Base();
    Snapshot_t snapshot = EmptySnapshot(5), untouched = snapshot;
    if (ReadSnapshot(bytes, withBase ? &base : nullptr, snapshot) != SnapVerdict::Good) {
        Check(snapshot == untouched);
        return;
    }
    Snapshot_t again;
    const Snapshot_t* from = withBase ? &base : nullptr;
    Check(ReadSnapshot(WriteSnapshot(snapshot, from), from, again) == SnapVerdict::Good && again == snapshot);
    for (const SnapRocket_t& rocket : snapshot.rockets)
        RocketAt(rocket, snapshot.step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: Inputs(bytes); break;
    case 1: Snapshot(bytes, false); break;
    default: Snapshot(bytes, true); break;
    }
    return 0;
}
