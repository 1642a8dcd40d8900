/*
 * Holds the one match and passes the server's calls on to the Sv functions with it. StartGame or
 * ContinueGame must set it up before steps are run. BotsWanted keeps the number asked for apart
 * from the number playing, and FillBots brings the match into line when the wish changes or a
 * player leaves. The state is plain globals without a lock, so the calls belong on the one thread
 * that runs the steps.
 */
#include "Zandor_svgame.h"

#include <algorithm>
#include <string>

#include "Zandor_snap.h"
#include "Zandor_sv.h"

static_assert(ServerSlots == MaxPlayers);

namespace {

Server_t Match;
int BotsWanted = 0;
uint32_t IslandChecksum = 0;

bool ValidSlot(int slot)
{
    // The table can be shorter than ServerSlots, so its own size is the bound.
    return slot >= 0 && slot < static_cast<int>(Match.state.players.size());
}

// As many bots as are asked for and fit beside the people.
void FillBots()
{
    SvSetBots(Match, std::min(BotsWanted, ServerSlots - GamePeople()));
}

// The settings of a match on the island of seed, its bots named from roster.
SvSettings_t SettingsOf(uint32_t seed, const std::vector<std::string>& roster)
{
    SvSettings_t settings;
    settings.seed = seed;
    settings.roster = roster;
    for (int slot = 0; roster.empty() && slot < ServerSlots; ++slot)
        settings.roster.push_back("Bot " + std::to_string(slot + 1));
    // The match starts without bots; StartGame adds them afterwards through SetGameBots, which
    // also records the number asked for.
    settings.bots = 0;
    return settings;
}

}  // namespace

void StartGame(uint32_t seed, int bots, const std::vector<std::string>& roster)
{
    SvStart(Match, SettingsOf(seed, roster));
    IslandChecksum = WorldChecksum();
    SetGameBots(bots);
}

void ContinueGame(uint32_t seed, const DemoState_t& state)
{
    std::vector<std::string> roster;
    for (size_t p = 0; p < state.players.size(); ++p)
        if (state.players[p].isBot)
            roster.push_back(state.names[p]);
    SvContinue(Match, SettingsOf(seed, roster), state);
    IslandChecksum = WorldChecksum();
    // Set from the match itself rather than through SetGameBots, so continuing adds or removes no
    // bot.
    BotsWanted = GameBots();
}

uint32_t GameSeed()
{
    return Match.settings.seed;
}

uint32_t GameIslandChecksum()
{
    return IslandChecksum;
}

uint32_t GameStep()
{
    return Match.step;
}

uint32_t GameChecksum()
{
    return SvChecksum(Match);
}

int GameBotsWanted()
{
    return BotsWanted;
}

int GameBots()
{
    return SvBots(Match);
}

int GamePeople()
{
    return static_cast<int>(Match.state.players.size()) - GameBots();
}

void SetGameBots(int count)
{
    BotsWanted = std::clamp(count, 0, ServerSlots - 1);
    FillBots();
}

int GameSnapshotRate()
{
    return Match.settings.snapRate;
}

void SetGameSnapshotRate(int rate)
{
    Match.settings.snapRate = std::clamp(rate, LowestSnapRate, HighestSnapRate);
}

int JoinGame(const std::string& name, std::string& refusal)
{
    const SvJoin_t join = SvJoin(Match, name);
    refusal = join.refusal;
    return join.slot;
}

void LeaveGame(int slot)
{
    if (!ValidSlot(slot))
        return;
    // When a person leaves, the number asked for stays and FillBots may give the slot to a bot.
    // For a bot it must drop by one, or FillBots would find nothing to take away.
    if (Match.clients[slot].human)
        SvLeave(Match, slot);
    else
        BotsWanted = std::max(0, BotsWanted - 1);
    FillBots();
}

void RenameGamePlayer(int slot, const std::string& name)
{
    // The stored name may be shorter than the one given, so a caller that shows it reads it back
    // with GameSlotStatus.
    if (ValidSlot(slot) && Match.clients[slot].human)
        Match.state.names[slot] = name.substr(0, MaxSnapNameBytes);
}

bool TakeClientMessage(int slot, std::span<const uint8_t> bytes)
{
    return SvTakeMessage(Match, slot, bytes);
}

void RunGameStep()
{
    SvRunStep(Match);
}

bool GameSnapshotDue()
{
    return SvSnapshotDue(Match);
}

std::vector<std::vector<uint8_t>> GameMessagesFor(int slot)
{
    return SvSnapshotMessages(Match, slot);
}

GameSlot_t GameSlotStatus(int slot)
{
    if (!ValidSlot(slot))
        return {};
    const SvSlotStatus_t status = SvStatus(Match)[static_cast<size_t>(slot)];
    return {true,          !status.human, status.name,    status.frags,    status.pingMs,
            status.lead,   status.bytesIn, status.bytesOut, status.x,       status.y,
            status.z,      status.yaw,    status.pitch};
}
