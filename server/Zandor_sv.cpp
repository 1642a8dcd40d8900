/*
 * Runs the match in the simulation's global tables and keeps it in Server_t between calls: what
 * changes a running match loads the state with ApplyDemoState, works on the tables and stores them
 * back with TakeDemoState. Input goes from SvTakeMessage into a client's queue or late record, and
 * SvRunStep draws one record for each human from there. The step then updates the rocket and death
 * records that snapshots are built from, and a snapshot the client has acknowledged serves as the
 * base for later ones. A change to the state between steps also has to reset checksumStep, or
 * SvChecksum returns an old value.
 */
#include "Zandor_sv.h"

#include <algorithm>

#include "Zandor_event.h"
#include "Zandor_island.h"
#include "Zandor_match.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"

namespace {

constexpr int StepMilliseconds = 10;
// A flood of actions merged into one step stops growing here.
constexpr size_t MaxMergedActions = MaxInputActions * MaxInputSteps;

std::string BotName(const SvSettings_t& settings, int slot)
{
    if (settings.roster.empty())
        return "Bot " + std::to_string(slot);
    return settings.roster[static_cast<size_t>(slot) % settings.roster.size()];
}

// Puts slot into play afresh as a bot or a human, in the server's state.
void FillSlot(Server_t& server, int slot, bool bot, const std::string& name)
{
    ApplyDemoState(server.state);
    Players[slot] = PlayerSlot{};
    Players[slot].isBot = bot;
    PlayerNames[slot] = name;
    PlayerCount = std::max(PlayerCount, slot + 1);
    Respawn(slot);
    server.state = TakeDemoState();
    // The step has not moved but the state has, so the cached checksum must go.
    server.checksumStep = UINT32_MAX;
    server.clients[slot] = SvClient_t{};
    server.clients[slot].human = !bot;
}

void RemoveTopPlayer(Server_t& server)
{
    ApplyDemoState(server.state);
    const int top = PlayerCount - 1;
    for (int r = RocketCount - 1; r >= 0; --r)
        if (Rockets[r].owner == top)
            RemoveRocket(r);
    // The slot top is about to name no player, so whoever it attacked last becomes their own last
    // attacker.
    for (int p = 0; p < top; ++p) {
        if (Players[p].lastAttacker == top) {
            Players[p].lastAttacker = p;
            Players[p].hitTimer = 0;
        }
    }
    Players[top] = PlayerSlot{};
    PlayerNames[top].clear();
    PlayerCount = top;
    server.state = TakeDemoState();
    // Snapshots copy this list, so without this the removed rockets would be shown until the next
    // step rebuilt it.
    std::erase_if(server.rockets, [top](const SnapRocket_t& rocket) { return rocket.owner == top; });
    server.checksumStep = UINT32_MAX;
    server.clients[top] = SvClient_t{};
}

// Merges a later step's record into an earlier one that has not run: the later buttons
// held, every tap, both turns, the actions in order.
void Merge(StepInput_t& into, const StepInput_t& later)
{
    into.held = later.held;
    into.tapped |= later.tapped;
    into.yawTurn += later.yawTurn;
    into.pitchTurn += later.pitchTurn;
    for (LocalAction action : later.actions)
        if (into.actions.size() < MaxMergedActions)
            into.actions.push_back(action);
}

// Packets repeat steps until they are acknowledged, so received sorts out what is new: with 12
// received, a packet of 10 to 13 adds 13 alone. A step already run goes into late, one up to
// MaxQueuedSteps ahead is queued. A step too far ahead leaves received as it was, so it can still
// be taken when it is sent again.
void TakeInputStep(Server_t& server, SvClient_t& client, uint32_t step, const InputStep_t& input)
{
    if (step <= client.received)
        return;  // sent again, or overtaken
    if (step <= server.step) {
        if (client.hasLate)
            Merge(client.late, ToStepInput(input));
        else
            client.late = ToStepInput(input);
        client.hasLate = true;
        client.lateInputs += 1;
        client.speeds = input.speeds;
    } else if (step <= server.step + MaxQueuedSteps && client.queued.size() < MaxQueuedSteps) {
        client.queued[step] = input;
    } else {
        return;
    }
    client.received = step;
}

StepInput_t NextInput(SvClient_t& client, uint32_t step)
{
    StepInput_t input;
    const auto queued = client.queued.find(step);
    if (queued != client.queued.end()) {
        input = ToStepInput(queued->second);
        client.speeds = queued->second.speeds;
        client.queued.erase(queued);
    } else {
        input.held = client.lastHeld;
    }
    // The late record goes first and this step's is merged into it, which keeps the actions in the
    // order they were made. The held buttons therefore end up as this step's: those queued, or
    // lastHeld when nothing was.
    if (client.hasLate) {
        Merge(client.late, input);
        input = std::move(client.late);
        client.late = StepInput_t{};
        client.hasLate = false;
    }
    client.lastHeld = input.held;
    return input;
}

// The table's rockets against those known: a new serial is recorded as this step left it,
// a known one that has just burst gets its blast step.
void TrackRockets(Server_t& server)
{
    // Both lists are walked once, side by side, which needs rising serials in each. With 4, 5, 7
    // known and 5, 7, 8 in the table, 4 is passed over and so dropped, 5 and 7 keep their records,
    // and 8 is recorded as new.
    std::vector<SnapRocket_t> tracked;
    tracked.reserve(static_cast<size_t>(RocketCount));
    auto known = server.rockets.begin();
    for (int r = 0; r < RocketCount; ++r) {
        const Rocket& rocket = Rockets[r];
        while (known != server.rockets.end() && known->serial < rocket.serial)
            ++known;
        if (known != server.rockets.end() && known->serial == rocket.serial) {
            tracked.push_back(*known);
        } else {
            tracked.push_back({rocket.serial, server.step, rocket.owner, rocket.x, rocket.y, rocket.z, rocket.dirX,
                               rocket.dirY, rocket.dirZ, false, 0});
        }
        SnapRocket_t& record = tracked.back();
        if (!record.exploded && rocket.blastAge != 0) {
            record.exploded = true;
            record.explodeStep = server.step;
        }
    }
    server.rockets = std::move(tracked);
}

void KeepDeaths(Server_t& server, const std::vector<MatchEvent_t>& events)
{
    for (const MatchEvent_t& event : events) {
        if (event.kind != MatchEventKind::Death)
            continue;
        server.deaths.push_back({server.step, event.player, event.line.substr(0, MaxKillLineBytes)});
        // One goes in at a time, so taking one out is enough to hold the limit.
        if (server.deaths.size() > MaxSnapDeaths)
            server.deaths.pop_front();
    }
}

int32_t LeastLead(const SvClient_t& client)
{
    int32_t least = INT32_MAX;
    for (const SvClient_t::LeadSample_t& sample : client.leads)
        least = std::min(least, sample.lead);
    return client.leads.empty() ? 0 : least;
}

// The pointer goes into client.sent and holds until that entry is popped. It is null when the step
// was not sent or has since been dropped.
const Snapshot_t* SentSnapshot(const SvClient_t& client, uint32_t step)
{
    const auto at = std::ranges::find(client.sent, step, &Snapshot_t::step);
    return at == client.sent.end() ? nullptr : &*at;
}

Snapshot_t SnapshotFor(Server_t& server, int viewer, uint32_t baseStep)
{
    const SvClient_t& client = server.clients[viewer];
    Snapshot_t snapshot = EmptySnapshot(viewer);
    snapshot.step = server.step;
    for (size_t p = 0; p < server.state.players.size(); ++p) {
        snapshot.players[p] = SnapPlayerOf(server.state.players[p], server.state.names[p], static_cast<int>(p) == viewer);
        if (server.clients[p].human)
            snapshot.players[p].pingMs = std::clamp(server.clients[p].toldPingMs, 0, MaxSnapPingMs);
    }
    snapshot.rockets = server.rockets;
    QuantiseRockets(snapshot);
    // A client with no base yet hears of the deaths still in the kill feed's time.
    const uint32_t since = baseStep ? baseStep : server.step - std::min<uint32_t>(server.step, KillLineLifetime * 100);
    // Deaths after the base are repeated in each snapshot until a newer base is acknowledged, so a
    // lost snapshot does not lose them while server.deaths still holds them.
    for (const SnapDeath_t& death : server.deaths)
        if (death.step > since)
            snapshot.deaths.push_back(death);
    snapshot.stateChecksum = SvChecksum(server);
    snapshot.inputAck = client.received;
    snapshot.lead = LeastLead(client);
    snapshot.leadFrom = client.leads.empty() ? 0 : client.leads.front().inputStep;
    snapshot.lateInputs = client.lateInputs;
    snapshot.snapshotRate = server.settings.snapRate;
    return snapshot;
}

// A server with no clients yet, on the island of the settings' seed.
void StartOnIsland(Server_t& server, const SvSettings_t& settings)
{
    // Clears everything, so settings must not refer to server.settings, nor may the state given to
    // SvContinue be server.state.
    server = Server_t{};
    server.settings = settings;
    server.settings.snapRate = std::clamp(settings.snapRate, LowestSnapRate, HighestSnapRate);
    MatchSeed = settings.seed;
    SeedRandom(settings.seed);
    GenerateHeightsAndSpawns();
    for (int p = 0; p < MaxPlayers; ++p)
        server.botNames[p] = BotName(settings, p);
}

}  // namespace

void SvStart(Server_t& server, const SvSettings_t& settings)
{
    StartOnIsland(server, settings);
    const int rosterBots = static_cast<int>(std::min<size_t>(settings.roster.size(), MaxBots));
    const int bots = std::min(settings.bots < 0 ? rosterBots : settings.bots, MaxPlayers);
    ResetPlayersAndRockets();
    ResetKillFeed();
    PlayerCount = bots;
    for (int p = 0; p < bots; ++p) {
        Players[p].isBot = true;
        PlayerNames[p] = server.botNames[p];
        Respawn(p);
    }
    server.state = TakeDemoState();
}

void SvContinue(Server_t& server, const SvSettings_t& settings, const DemoState_t& state)
{
    StartOnIsland(server, settings);
    // server.rockets is empty at this point, so rockets already flying are recorded by the first
    // step as though they had just appeared.
    server.state = state;
    for (size_t p = 0; p < state.players.size() && p < MaxPlayers; ++p) {
        server.clients[p].human = !state.players[p].isBot;
        if (state.players[p].isBot)
            server.botNames[p] = state.names[p];
    }
}

SvJoin_t SvJoin(Server_t& server, const std::string& name)
{
    const int count = static_cast<int>(server.state.players.size());
    int slot = count < MaxPlayers ? count : -1;
    // With the table full, the highest bot gives way: bots in slots 2 and 5 give slot 5. When a
    // free slot was found above, the loop body does not run.
    for (int p = count; p-- > 0 && slot < 0;)
        if (server.state.players[p].isBot)
            slot = p;
    if (slot < 0)
        return {-1, "Server is full"};
    FillSlot(server, slot, false, name.substr(0, MaxSnapNameBytes));
    return {slot, ""};
}

void SvLeave(Server_t& server, int slot)
{
    if (slot < 0 || slot >= MaxPlayers || !server.clients[slot].human)
        return;
    FillSlot(server, slot, true, server.botNames[slot]);
}

void SvSetBots(Server_t& server, int count)
{
    count = std::clamp(count, 0, MaxPlayers);
    while (SvBots(server) < count && static_cast<int>(server.state.players.size()) < MaxPlayers) {
        const int slot = static_cast<int>(server.state.players.size());
        FillSlot(server, slot, true, server.botNames[slot]);
    }
    // Stops at a human on top, even with bots to spare: bots in slots 0 and 1, a human in 2 and a
    // count of 1 remove none.
    while (SvBots(server) > count && !server.state.players.empty() && server.state.players.back().isBot)
        RemoveTopPlayer(server);
}

int SvBots(const Server_t& server)
{
    return static_cast<int>(std::ranges::count_if(server.state.players, &PlayerSlot::isBot));
}

bool SvTakeMessage(Server_t& server, int slot, std::span<const uint8_t> message)
{
    InputPacket_t packet;
    if (slot < 0 || slot >= MaxPlayers || !server.clients[slot].human || !ReadInputPacket(message, packet))
        return false;
    SvClient_t& client = server.clients[slot];
    client.bytesIn += message.size();
    // An acknowledgement counts only if it is newer and its snapshot is still kept, since that
    // snapshot becomes the base of the next delta. Acknowledging step 124 at step 130 gives a ping
    // of 60 ms.
    if (packet.snapshotAck > client.snapshotAck && SentSnapshot(client, packet.snapshotAck)) {
        client.snapshotAck = packet.snapshotAck;
        client.pingMs = static_cast<int32_t>(server.step - packet.snapshotAck) * StepMilliseconds;
    }
    // How early it came: its newest step against the step to run next.
    const uint32_t newest = packet.firstStep + static_cast<uint32_t>(packet.steps.size()) - 1;
    // Must come before the loop below, which raises received and would make a new packet look old.
    // With step 50 run and 52 the newest, the lead is 52 - 51 = 1; 0 is just in time, and below 0
    // is late.
    if (newest > client.received)
        client.leads.push_back({server.step, newest, static_cast<int32_t>(int64_t{newest} - (int64_t{server.step} + 1))});
    for (size_t i = 0; i < packet.steps.size(); ++i)
        TakeInputStep(server, client, packet.firstStep + static_cast<uint32_t>(i), packet.steps[i]);
    return true;
}

void SvRunStep(Server_t& server)
{
    const uint32_t step = server.step + 1;
    SlotInputs_t inputs;
    // Comes before the speeds are applied below, because NextInput may set client.speeds for this
    // very step.
    for (int p = 0; p < MaxPlayers; ++p)
        if (server.clients[p].human)
            inputs[p] = NextInput(server.clients[p], step);
    ApplyDemoState(server.state);
    for (int p = 0; p < MaxPlayers; ++p)
        if (server.clients[p].human)
            ApplyWalkSpeeds(Players[p], server.clients[p].speeds);
    RunMatchStep(inputs);
    // Set before the two calls below, which stamp new rockets, blasts and deaths with server.step.
    server.step = step;
    TrackRockets(server);
    KeepDeaths(server, TakeStepEvents());
    server.state = TakeDemoState();
    for (SvClient_t& client : server.clients) {
        while (!client.leads.empty() && client.leads.front().serverStep + LeadWindowSteps < step)
            client.leads.pop_front();
        if (step % PingToldSteps == 0)
            client.toldPingMs = client.pingMs;
    }
}

bool SvSnapshotDue(const Server_t& server)
{
    const uint64_t rate = static_cast<uint64_t>(server.settings.snapRate);
    // Due when step * rate / 100 reaches a new whole number. At a rate of 30, step 3 gives 0 and
    // step 4 gives 1, so steps 4, 7 and 10 are due. The product is 64 bits wide, and step 0 is
    // left out because step - 1 would wrap.
    return server.step > 0 && server.step * rate / 100 != (server.step - 1) * rate / 100;
}

std::vector<std::vector<uint8_t>> SvSnapshotMessages(Server_t& server, int slot)
{
    if (slot < 0 || slot >= MaxPlayers || !server.clients[slot].human)
        return {};
    SvClient_t& client = server.clients[slot];
    const Snapshot_t* base = SentSnapshot(client, client.snapshotAck);
    Snapshot_t snapshot = SnapshotFor(server, slot, base ? base->step : 0);
    std::vector<std::vector<uint8_t>> messages = SnapshotMessages(WriteSnapshot(snapshot, base), client.nextNumber++);
    for (const std::vector<uint8_t>& message : messages)
        client.bytesOut += message.size();
    // Kept as a base without deaths, which SnapshotFor picks by step instead. The push comes after
    // the writing, since popping the front could destroy the snapshot base points to.
    snapshot.deaths.clear();
    client.sent.push_back(std::move(snapshot));
    if (client.sent.size() > KeptSnapshots)
        client.sent.pop_front();
    return messages;
}

// Encodes the state once a step, however many clients' snapshots ask for it; a checksumStep of
// UINT32_MAX marks the cache as empty.
uint32_t SvChecksum(Server_t& server)
{
    if (server.checksumStep != server.step) {
        std::string bytes;
        EncodeState(server.state, bytes);
        server.checksum = Crc32(bytes);
        server.checksumStep = server.step;
    }
    return server.checksum;
}

// Entries beyond the table keep present false. pingMs is the latest measured, not the toldPingMs
// that snapshots carry.
std::array<SvSlotStatus_t, MaxPlayers> SvStatus(const Server_t& server)
{
    std::array<SvSlotStatus_t, MaxPlayers> status;
    for (size_t p = 0; p < server.state.players.size(); ++p) {
        const SvClient_t& client = server.clients[p];
        SvSlotStatus_t& slot = status[p];
        slot.present = true;
        slot.human = client.human;
        slot.name = server.state.names[p];
        slot.frags = server.state.players[p].frags;
        slot.pingMs = client.pingMs;
        slot.lead = LeastLead(client);
        slot.queued = client.queued.size();
        slot.lateInputs = client.lateInputs;
        slot.bytesIn = client.bytesIn;
        slot.bytesOut = client.bytesOut;
        const PlayerSlot& player = server.state.players[p];
        slot.x = player.x;
        slot.y = player.y;
        slot.z = player.z;
        slot.yaw = player.yaw;
        slot.pitch = player.pitch;
    }
    return status;
}
