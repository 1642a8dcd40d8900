// What the server tells a client at a step: every slot's player, the rockets by their
// serial, the deaths since the client's base and the server's checksum of the whole state,
// with what it says of the client's own inputs and the rate snapshots come at. A snapshot
// goes as a delta against the last one the client acknowledged (or against an empty
// match), changed fields only.
//
// The receiving client's own player is exact, the bits of its floats, so that prediction
// starts from the server's own state; every other player is on a grid (position 1/64 unit,
// angles 1/65536 of a turn), good enough to draw, its hit and fire timers left out. A rocket
// is told once, as it stands at the end of the step it was fired in, and again when it
// explodes: the client flies it itself (another player's from a grid, its own exactly).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Zandor_plr.h"
#include "Zandor_state.h"

constexpr int DefaultSnapRate = 50, LowestSnapRate = 20, HighestSnapRate = 100;  // sv_snaprate
constexpr size_t MaxSnapNameBytes = 32;
constexpr size_t MaxKillLineBytes = 160;
constexpr size_t MaxSnapDeaths = 64;
// A ping shown on the scoreboard: the server tells no more than this.
constexpr int32_t MaxSnapPingMs = 9999;
constexpr size_t SlotFloatCount = std::size(SlotFloats);

struct SnapPlayer_t {
    bool present = false;
    std::string name;
    int32_t frags = 0, lastAttacker = 0;
    uint16_t flags = 0;  // bit i: SlotFlags[i]
    // SlotFloats in their order: for the viewer the float's bits, for others its grid count.
    std::array<int64_t, SlotFloatCount> values{};
    int32_t pingMs = 0;  // a person's, as the server measured it; 0 for a bot
    bool operator==(const SnapPlayer_t&) const = default;
};

struct SnapRocket_t {
    uint32_t serial = 0;
    uint32_t spawnStep = 0;  // the step it was fired in; x .. z are where that step left it
    int32_t owner = 0;
    float x = 0, y = 0, z = 0;
    float dirX = 0, dirY = 0, dirZ = 0;
    bool exploded = false;
    uint32_t explodeStep = 0;
    bool operator==(const SnapRocket_t&) const = default;
};

struct SnapDeath_t {
    uint32_t step = 0;
    int32_t victim = 0;
    std::string line;  // its kill-feed line
    bool operator==(const SnapDeath_t&) const = default;
};

struct Snapshot_t {
    uint32_t step = 0;
    int32_t viewer = 0;  // the slot whose player is exact
    std::array<SnapPlayer_t, MaxPlayers> players;
    std::vector<SnapRocket_t> rockets;  // by rising serial
    std::vector<SnapDeath_t> deaths;    // since the base, oldest first
    uint32_t stateChecksum = 0;         // SimulationChecksum of the server's state at step
    // The viewer's inputs: the latest step received, how early they came (the least lead in
    // steps of the packets since step leadFrom; leadFrom 0: none came lately), and how many
    // came for a step already run.
    uint32_t inputAck = 0;
    int32_t lead = 0;
    uint32_t leadFrom = 0;
    uint32_t lateInputs = 0;
    // Snapshots a second the server sends now, LowestSnapRate .. HighestSnapRate: their
    // interval is the one the client draws the others by.
    int32_t snapshotRate = DefaultSnapRate;
    bool operator==(const Snapshot_t&) const = default;
};

// A match with nobody in it, as the viewer sees it: the base of a full snapshot.
Snapshot_t EmptySnapshot(int viewer);
// A player as the viewer sees it, and back.
SnapPlayer_t SnapPlayerOf(const PlayerSlot& player, const std::string& name, bool exact);
PlayerSlot PlayerOf(const SnapPlayer_t& player, bool exact);
// The rockets of players other than the viewer put on the grid they travel on (1/256 unit,
// their directions 1/16384): what the client reads back is what it flies.
void QuantiseRockets(Snapshot_t& snapshot);
// The rocket as the match holds it at step (its spawn step or later).
Rocket RocketAt(const SnapRocket_t& rocket, uint32_t step);
// A hash of the players and rockets: the same on both ends when the client has put the
// delta together right.
uint32_t ViewChecksum(const Snapshot_t& snapshot);

// The snapshot against base (nullptr: none), as the bytes after the message kind; a base
// from another viewer, or not older, gives nothing.
std::vector<uint8_t> WriteSnapshot(const Snapshot_t& snapshot, const Snapshot_t* base);
// The messages that carry it: one, or parts (numbered `number`) when it is longer than a
// packet's room.
std::vector<std::vector<uint8_t>> SnapshotMessages(std::span<const uint8_t> body, uint16_t number);
// The base step a snapshot's bytes name (0: none); false when they do not begin as one.
bool SnapshotBase(std::span<const uint8_t> body, uint32_t& baseStep);
// Reads a snapshot against base (nullptr when it names none). Anything but Good leaves
// snapshot untouched: Malformed unless the bytes are one whole snapshot within the match's
// limits that fits base; Mismatch when it reads well but its players and rockets are not
// what the server's view checksum says.
enum class SnapVerdict { Good, Malformed, Mismatch };
SnapVerdict ReadSnapshot(std::span<const uint8_t> body, const Snapshot_t* base, Snapshot_t& snapshot);
