// The match as the dedicated server runs it: the one place the server's loop calls into
// the server's match (Zandor_sv). Slots are the numbers clients know their players by
// (0 .. ServerSlots - 1); they stay while their player stays, whoever else joins or leaves.
// The match's table has no gaps: bots fill it from slot 0 up to the number asked for, a
// person takes the next slot or the highest bot's when none is left, and a person's slot
// goes back to a bot when the person leaves. Bots asked away leave from the top of the
// table, down to the highest person.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_demofmt.h"

constexpr int ServerSlots = 16;

struct GameSlot_t {
    bool used = false;
    bool bot = false;
    std::string name;
    int32_t frags = 0;
    int32_t pingMs = 0;  // a person's: from a snapshot sent to its acknowledgement
    int32_t lead = 0;    // steps its inputs come before their step, the least lately
    uint64_t bytesIn = 0, bytesOut = 0;  // the match's messages, without the packets' headers
    float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;  // where the player stands and looks, degrees
};

// A new match on the island of seed, bots asked for, named from roster (in slot order,
// again from the first when it runs out; "Bot N" for slot N - 1 when it is empty), snapshots at the
// default rate.
void StartGame(uint32_t seed, int bots, const std::vector<std::string>& roster = {});
// The match of state, played on the island of seed, goes on as the server's: its bots are
// the bots asked for, and name the bots to come (in slot order, again from the first); its
// other players' slots wait for their clients (see SvContinue).
void ContinueGame(uint32_t seed, const DemoState_t& state);
uint32_t GameSeed();
uint32_t GameIslandChecksum();
// Steps run since the match started.
uint32_t GameStep();
// The match's checksum at the latest step, as the snapshots carry it.
uint32_t GameChecksum();

// The bots asked for, and how many play now (fewer when people hold the other slots).
int GameBotsWanted();
int GameBots();
int GamePeople();
// Asks for count bots (0 .. ServerSlots - 1): bots join or leave at once to match it.
void SetGameBots(int count);

// Snapshots a second to each person (sv_snaprate), kept in its range.
int GameSnapshotRate();
void SetGameSnapshotRate(int rate);

// A person joins with name: its slot, or -1 with the reason in refusal.
int JoinGame(const std::string& name, std::string& refusal);
// The slot's player leaves the match: a person (a bot takes the slot), or a bot: then one
// bot fewer is asked for, and the highest bot leaves (the slots keep their numbers).
void LeaveGame(int slot);
// A person's new name, as the slot's player is shown.
void RenameGamePlayer(int slot, const std::string& name);
// What the person in slot sent beside its packet's header: false unless it was one of the
// match's input messages.
bool TakeClientMessage(int slot, std::span<const uint8_t> bytes);
// One step of the match.
void RunGameStep();
// Whether the step just run sends snapshots.
bool GameSnapshotDue();
// The messages the person in slot is sent now, each in a packet of its own beside the
// packet's header: a snapshot, in parts when it does not fit in one.
std::vector<std::vector<uint8_t>> GameMessagesFor(int slot);
GameSlot_t GameSlotStatus(int slot);
