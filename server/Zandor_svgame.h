// The match as the dedicated server runs it: the one place the server's loop calls into
// the match. Slots are the numbers clients know their players by (0 .. ServerSlots - 1);
// they stay while their player stays, whoever else joins or leaves. Bots fill the slots no
// person holds, up to the number asked for, and give a slot up when a person needs it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a client's CONNECT must name: the game's own version, GameVersion (Zandor_demo.h),
// which the server cannot include with the game's units.
constexpr std::string_view ServerGameVersion = "1.2";
constexpr int ServerSlots = 16;

struct GameSlot_t {
    bool used = false;
    bool bot = false;
    std::string name;
    int32_t frags = 0;
};

// A new match on the island of seed, bots asked for.
void StartGame(uint32_t seed, int bots);
uint32_t GameSeed();
uint32_t GameIslandChecksum();
// Steps run since the match started.
uint32_t GameStep();

// The bots asked for, and how many play now (fewer when people hold the other slots).
int GameBotsWanted();
int GameBots();
int GamePeople();
// Asks for count bots (0 .. ServerSlots - 1): bots join or leave at once to match it.
void SetGameBots(int count);

// A person joins with name: its slot, or -1 with the reason in refusal.
int JoinGame(const std::string& name, std::string& refusal);
// The slot's player leaves the match: a person, or a bot (then one bot fewer is asked for).
void LeaveGame(int slot);
// What the person in slot sent beside its packet's header.
void TakeClientMessage(int slot, std::span<const uint8_t> bytes);
// One step of the match.
void RunGameStep();
// What the person in slot is sent now beside the packet's header.
std::vector<uint8_t> GameMessageFor(int slot);
GameSlot_t GameSlotStatus(int slot);
