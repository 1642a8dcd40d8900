// The match behind the server's slots, for now the match library's own step: bots play as
// they do in the game and the people stand where they spawned, since their inputs and the
// snapshots they are sent have no codec here yet (TakeClientMessage and GameMessageFor
// carry nothing). The match table keeps its players in slot order without gaps: a player's
// place in it is the number of used slots below its own.
#include "Zandor_svgame.h"

#include <algorithm>
#include <array>

#include "Zandor_island.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"
#include "Zandor_state.h"
#include "Zandor_stepinput.h"

static_assert(ServerSlots == MaxPlayers);

namespace {

struct Occupant_t {
    bool used = false;
    bool bot = false;
};

std::array<Occupant_t, ServerSlots> Occupants;
int BotsWanted = 0;
uint32_t StepsRun = 0;
uint32_t IslandChecksum = 0;

int TableIndex(int slot)
{
    return static_cast<int>(std::count_if(Occupants.begin(), Occupants.begin() + slot,
                                          [](const Occupant_t& occupant) { return occupant.used; }));
}

// Moves the table's players from index on one place up, their rockets' and blasts' marks
// with them, and puts a fresh player at index.
void InsertPlayer(int index, const std::string& name, bool bot)
{
    for (int p = PlayerCount; p > index; --p) {
        Players[p] = Players[p - 1];
        PlayerNames[p] = PlayerNames[p - 1];
    }
    PlayerCount += 1;
    for (int p = 0; p < PlayerCount; ++p)
        if (Players[p].lastAttacker >= index)
            Players[p].lastAttacker += 1;
    for (int r = 0; r < RocketCount; ++r)
        if (Rockets[r].owner >= index)
            Rockets[r].owner += 1;
    Players[index] = PlayerSlot{};
    Players[index].isBot = bot;
    Players[index].lastAttacker = index;
    PlayerNames[index] = name;
    Respawn(index);
}

// Takes the player at index out of the table: its rockets go with it, and a death it
// would have been credited with counts as a suicide.
void RemovePlayer(int index)
{
    for (int r = RocketCount - 1; r >= 0; --r)
        if (Rockets[r].owner == index)
            RemoveRocket(r);
    for (int p = index; p + 1 < PlayerCount; ++p) {
        Players[p] = Players[p + 1];
        PlayerNames[p] = PlayerNames[p + 1];
    }
    PlayerCount -= 1;
    Players[PlayerCount] = PlayerSlot{};
    PlayerNames[PlayerCount].clear();
    for (int p = 0; p < PlayerCount; ++p) {
        PlayerSlot& player = Players[p];
        if (player.lastAttacker == index) {
            player.lastAttacker = p;
            player.hitTimer = 0;
        } else if (player.lastAttacker > index) {
            player.lastAttacker -= 1;
        }
    }
    for (int r = 0; r < RocketCount; ++r)
        if (Rockets[r].owner > index)
            Rockets[r].owner -= 1;
}

void Occupy(int slot, const std::string& name, bool bot)
{
    InsertPlayer(TableIndex(slot), name, bot);
    Occupants[slot] = {true, bot};
}

void Vacate(int slot)
{
    RemovePlayer(TableIndex(slot));
    Occupants[slot] = {};
}

int FirstFreeSlot()
{
    for (int slot = 0; slot < ServerSlots; ++slot)
        if (!Occupants[slot].used)
            return slot;
    return -1;
}

// Bots join the lowest free slots and leave from the highest, until as many play as are
// asked for and fit.
void FillBots()
{
    while (GameBots() > std::min(BotsWanted, ServerSlots - GamePeople())) {
        int slot = ServerSlots - 1;
        while (!(Occupants[slot].used && Occupants[slot].bot))
            --slot;
        Vacate(slot);
    }
    while (GameBots() < std::min(BotsWanted, ServerSlots - GamePeople())) {
        const int slot = FirstFreeSlot();
        Occupy(slot, "Bot " + std::to_string(slot + 1), true);
    }
}

}  // namespace

void StartGame(uint32_t seed, int bots)
{
    ResetPlayersAndRockets();
    ResetKillFeed();
    Occupants = {};
    StepsRun = 0;
    MatchSeed = seed;
    SeedRandom(seed);
    GenerateHeightsAndSpawns();
    IslandChecksum = WorldChecksum();
    SetGameBots(bots);
}

uint32_t GameSeed()
{
    return MatchSeed;
}

uint32_t GameIslandChecksum()
{
    return IslandChecksum;
}

uint32_t GameStep()
{
    return StepsRun;
}

int GameBotsWanted()
{
    return BotsWanted;
}

int GameBots()
{
    return static_cast<int>(std::count_if(Occupants.begin(), Occupants.end(),
                                          [](const Occupant_t& occupant) { return occupant.used && occupant.bot; }));
}

int GamePeople()
{
    return static_cast<int>(std::count_if(Occupants.begin(), Occupants.end(),
                                          [](const Occupant_t& occupant) { return occupant.used && !occupant.bot; }));
}

void SetGameBots(int count)
{
    BotsWanted = std::clamp(count, 0, ServerSlots - 1);
    FillBots();
}

int JoinGame(const std::string& name, std::string& refusal)
{
    if (GamePeople() == ServerSlots) {
        refusal = "Server is full";
        return -1;
    }
    if (FirstFreeSlot() < 0) {
        const int bots = BotsWanted;
        BotsWanted = GameBots() - 1;
        FillBots();
        BotsWanted = bots;
    }
    const int slot = FirstFreeSlot();
    Occupy(slot, name, false);
    return slot;
}

void LeaveGame(int slot)
{
    if (slot < 0 || slot >= ServerSlots || !Occupants[slot].used)
        return;
    if (Occupants[slot].bot)
        BotsWanted = std::max(0, BotsWanted - 1);
    Vacate(slot);
    FillBots();
}

void TakeClientMessage(int, std::span<const uint8_t>) {}

void RunGameStep()
{
    RunStep(SlotInputs_t{});
    StepsRun += 1;
}

std::vector<uint8_t> GameMessageFor(int)
{
    return {};
}

GameSlot_t GameSlotStatus(int slot)
{
    if (slot < 0 || slot >= ServerSlots || !Occupants[slot].used)
        return {};
    const int index = TableIndex(slot);
    return {true, Occupants[slot].bot, PlayerNames[index], Players[index].frags};
}
