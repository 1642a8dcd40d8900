// The server's match: it runs every step at 100 Hz, the humans from the inputs their
// clients sent and the bots as in the single-player game, and tells each client what
// happened in snapshots. It knows clients by their slot and nothing of addresses or
// sockets: the caller takes each connection's messages (the bytes the net layer's
// connection delivers beside its commands) to SvTakeMessage, and sends what
// SvSnapshotMessages gives, each message in a packet of its own.
//
// A round of the caller's loop, every 10 ms of its clock:
//   SvTakeMessage for each message that arrived;  SvRunStep;
//   if SvSnapshotDue: for every human slot, SvSnapshotMessages.
// A client whose connection is made calls SvJoin (its slot goes in the ACCEPT), and
// SvLeave once its connection ends.
//
// The match lives in the simulation's tables only while a step runs: in between, the
// server keeps it (state), so that clients in the same process can run their own.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Zandor_snap.h"
#include "Zandor_state.h"
#include "Zandor_usercmd.h"

constexpr size_t MaxQueuedSteps = 32;      // a client's inputs waiting for their step
constexpr uint32_t LeadWindowSteps = 100;  // the lead told is the least over this many steps
constexpr size_t KeptSnapshots = 32;       // a client's snapshots kept as bases for deltas
// The pings the snapshots tell are taken afresh once a second: a scoreboard that can be
// read, and no bytes for a ping's every wobble.
constexpr uint32_t PingToldSteps = 100;

struct SvSettings_t {
    uint32_t seed = 0;                // the island's, and the match's random sequence
    std::vector<std::string> roster;  // the bots' names, as Data/Enemies.dat lists them
    int bots = -1;                    // sv_bots; below 0: one for each roster name, at most MaxBots
    int snapRate = DefaultSnapRate;   // kept within LowestSnapRate .. HighestSnapRate
};

struct SvClient_t {
    bool human = false;
    std::map<uint32_t, InputStep_t> queued;  // by step, none already run
    StepInput_t late;                        // inputs that came after their step, for the next
    bool hasLate = false;
    WalkSpeeds_t speeds;                     // the latest input's, the slot's at every step
    uint8_t lastHeld = 0;
    uint32_t received = 0;  // the latest step whose input came
    struct LeadSample_t {
        uint32_t serverStep, inputStep;
        int32_t lead;
    };
    std::deque<LeadSample_t> leads;
    uint32_t lateInputs = 0;
    uint32_t snapshotAck = 0;
    int32_t pingMs = 0;
    int32_t toldPingMs = 0;  // what the snapshots say of pingMs
    std::deque<Snapshot_t> sent;  // without their deaths
    uint16_t nextNumber = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
};

struct Server_t {
    SvSettings_t settings;
    DemoState_t state;
    uint32_t step = 0;  // the latest step run
    std::array<SvClient_t, MaxPlayers> clients;
    std::array<std::string, MaxPlayers> botNames;
    std::vector<SnapRocket_t> rockets;  // every rocket of the table, with its spawn and blast steps
    std::deque<SnapDeath_t> deaths;     // the latest MaxSnapDeaths
    uint32_t checksumStep = UINT32_MAX, checksum = 0;
};

// A fresh match: the island of the seed, bots in their slots, step 0.
void SvStart(Server_t& server, const SvSettings_t& settings);
// A match already running on the island of the seed goes on as the server's from step 0:
// its bots stay bots (a bot taking a slot back takes the name it had there), its other
// players are humans whose clients are still to come (a game that hosts its own match
// keeps its player's slot so). The bots of other slots are named as SvStart names them.
void SvContinue(Server_t& server, const SvSettings_t& settings, const DemoState_t& state);

// A human's slot: a free one, or a bot's when none is free; -1 and the reason when
// every slot has a human.
struct SvJoin_t {
    int slot = -1;
    std::string refusal;
};
SvJoin_t SvJoin(Server_t& server, const std::string& name);
// The human's slot goes back to a bot.
void SvLeave(Server_t& server, int slot);

// Bots join at the top of the table or leave from it until count play, as far as the
// humans' slots allow: a bot below a human stays. A leaving bot's rockets go with it, and
// a death it would have been credited with counts as a suicide.
void SvSetBots(Server_t& server, int count);
int SvBots(const Server_t& server);

// Takes a message from the client in slot. False, and nothing changed, for anything but a
// well-formed input message from a human's slot. An input for a step already run joins the
// next step (its turn, taps and actions); one more than MaxQueuedSteps ahead is dropped.
bool SvTakeMessage(Server_t& server, int slot, std::span<const uint8_t> message);

// The next step. A human whose input has not come holds the buttons it held, with no turn.
void SvRunStep(Server_t& server);

// Whether the step just run is one that sends snapshots, at the snapshot rate.
bool SvSnapshotDue(const Server_t& server);
// The snapshot of the latest step for the client in slot, against the one it acknowledged
// last: the messages to send. Empty for a slot without a human.
std::vector<std::vector<uint8_t>> SvSnapshotMessages(Server_t& server, int slot);

// SimulationChecksum of the match at the latest step.
uint32_t SvChecksum(Server_t& server);

struct SvSlotStatus_t {
    bool present = false, human = false;
    std::string name;
    int32_t frags = 0;
    int32_t pingMs = 0;  // from a snapshot sent to its acknowledgement, at the step's grain
    int32_t lead = 0;    // steps, the least lately
    size_t queued = 0;
    uint32_t lateInputs = 0;
    uint64_t bytesIn = 0, bytesOut = 0;  // messages, without the packets' headers
    float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;  // where the player stands and looks
};
std::array<SvSlotStatus_t, MaxPlayers> SvStatus(const Server_t& server);
