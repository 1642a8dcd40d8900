// The client's side of a network match. It keeps the snapshots the server sent, predicts
// its own player by running the step from the latest one through the inputs the server
// has not shown yet (with the rockets it knows flown forward), and gives the others'
// positions between snapshots, InterpolationSnapshots intervals (at the rate the latest
// snapshot tells) behind. A correction of its own player eases out over SmoothingSteps,
// most of it in the first steps, instead of snapping. A respawn is not predicted, since
// the server's dice choose the spot: the own player stays dead where it fell until a
// snapshot shows it respawned, and is drawn there at once.
//
// It runs its steps a little ahead of the server, so that each input arrives just before
// its step: the server says how early the inputs come, and the client's step clock moves
// to keep that lead at WantedLeadSteps.
//
// A round of the caller's loop:
//   ClTakeMessage for each message that arrived;
//   ClStepsDue steps, each ClRunStep with the input gathered for it;
//   every input interval, send ClInputMessage; play ClTakeSounds; draw ClDrawnPlayer.
// The caller owns the sockets and the connection; the bytes it counts go in ClCountDatagram.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "Zandor_event.h"
#include "Zandor_snap.h"
#include "Zandor_state.h"
#include "Zandor_usercmd.h"
#include "net/handshake.h"
#include "net/parts.h"

constexpr int InterpolationSnapshots = 3;
constexpr int SmoothingSteps = 10;            // 100 ms
constexpr float SmoothingKeep = 0.6f;         // the share of a correction each step keeps
constexpr int InputRate = 50;                  // input messages a second
constexpr int InputIntervalSteps = 100 / InputRate;
// Steps an input should come before its step: one input interval, and one for the rest.
constexpr int WantedLeadSteps = InputIntervalSteps + 1;
constexpr size_t KeptReceivedSnapshots = 64;
constexpr size_t MaxKeptInputs = 1024;         // ten seconds without a snapshot
// Each datagram carries an IP and a UDP header besides its payload.
constexpr size_t DatagramHeaderBytes = 28;

struct ClStats_t {
    std::vector<float> drawnErrors;     // a snapshot's own position against the one drawn at its step
    std::vector<float> predictedErrors; // the same against the prediction alone, before smoothing
    // Snapshots whose step was drawn while the own player waited dead for a respawn the
    // server had run by then: not among the errors above.
    int awaitedSpawns = 0;
    int corrections = 0;                // above CorrectionUnits; a respawn is none
    uint64_t bytesUp = 0, bytesDown = 0;  // with DatagramHeaderBytes each
    uint64_t datagramsUp = 0, datagramsDown = 0;
    uint32_t lateInputs = 0;            // as the server counts them
    int checksumMismatches = 0;
    int malformed = 0;                  // snapshots refused, or without their base
    net::Milliseconds longestSilence = 0;  // the longest wait between two snapshots taken
};
constexpr float CorrectionUnits = 1;
// A correction this large is a track lost: it is drawn at once.
constexpr float SnapUnits = 8;

struct DrawnPlayer_t {
    bool present = false;
    float x = 0, y = 0, z = 0, pitch = 0, yaw = 0;
    bool dead = false;
};

struct Client_t {
    int slot = 0;
    net::Accept_t accept;
    std::deque<Snapshot_t> received;  // rising steps, the latest last
    net::Milliseconds latestArrival = 0;
    net::PartJoiner_t joiner;

    uint32_t step = 0;                // the latest step whose input was gathered
    net::Milliseconds nextStepAt = 0;
    int extraSteps = 0, heldSteps = 0;
    uint32_t lastAdjust = 0;          // the step the clock last moved at
    std::deque<std::pair<uint32_t, InputStep_t>> inputs;  // every step after the latest snapshot's

    bool predicting = false;
    uint32_t predictedStep = 0;
    DemoState_t predicted;
    std::array<float, 3> offset{};    // the smoothed correction, shrinking to nothing
    int offsetLeft = 0;
    struct DrawnStep_t {
        uint32_t step;
        std::array<float, 3> drawn, predicted;  // own position, with and without the smoothing
        bool respawnAwaited;                    // as it stood at that step
    };
    bool respawnAwaited = false;      // a respawn asked since the latest snapshot, left to the server
    std::deque<DrawnStep_t> drawn;

    std::vector<MatchEvent_t> sounds;
    std::set<uint32_t> ownShots, rocketsHeard, blastsHeard;
    std::set<std::pair<uint32_t, int32_t>> deathsHeard;
    ClStats_t stats;
};

// Starts on the ACCEPT's island; false when the island made from its seed is not the
// server's.
bool ClStart(Client_t& client, const net::Accept_t& accept, net::Milliseconds now);
// Takes a message from the server: a snapshot or a part of one. False for anything else,
// or a snapshot refused (it is counted).
bool ClTakeMessage(Client_t& client, std::span<const uint8_t> message, net::Milliseconds now);
// How many steps to run now, the clock's moves included.
int ClStepsDue(Client_t& client, net::Milliseconds now);
// The next step with the input gathered for it: predicted, kept to send, its shot heard.
void ClRunStep(Client_t& client, const InputStep_t& input);
// The inputs the server has not acknowledged, the latest MaxInputSteps; empty when none.
std::vector<uint8_t> ClInputMessage(const Client_t& client);
// The own player as predicted at the latest step (a fresh slot before any snapshot).
PlayerSlot ClOwnPlayer(const Client_t& client);
// A player where the frame draws it at now.
DrawnPlayer_t ClDrawnPlayer(const Client_t& client, int slot, net::Milliseconds now);
// Each slot's ping as the server measured it, from the latest snapshot: -1 for a bot, an
// empty slot, or before the first snapshot.
std::array<int32_t, MaxPlayers> ClPings(const Client_t& client);
// The shots, blasts and deaths heard since last taken, each once.
std::vector<MatchEvent_t> ClTakeSounds(Client_t& client);
void ClCountDatagram(Client_t& client, size_t payloadBytes, bool up);
