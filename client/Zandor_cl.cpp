/*
 * Turns the server's snapshots and the player's own inputs into what the client sends, draws and
 * plays. ClTakeMessage decodes a snapshot against one kept earlier, and TakeSnapshot then passes
 * it on to the sounds, the error statistics, the step clock and a fresh prediction. ClRunStep
 * carries that prediction on by one input at a time. Both load the predicted match into the global
 * tables, run the shared match step there and take the result back, so the tables hold nothing of
 * the client's between calls. ClStart has to come first, since it resets the client and builds the
 * island.
 */
#include "Zandor_cl.h"

#include <algorithm>
#include <cmath>

#include "Zandor_island.h"
#include "Zandor_match.h"
#include "Zandor_wire.h"

namespace {

constexpr net::Milliseconds StepMilliseconds = 10;
// At 10 ms a step this is 2.56 seconds; a snapshot for an older step finds nothing to be measured
// against.
constexpr size_t KeptDrawnSteps = 256;
// Rockets and deaths heard are forgotten once no snapshot can name them again.
constexpr uint32_t HeardSteps = 4096;

// The match as the snapshot tells it, for prediction: the others hold still (no bot
// decisions, whose dice the client does not have), the rockets are where they fly by then.
DemoState_t PredictionStart(const Snapshot_t& snapshot)
{
    DemoState_t state;
    int count = 0;
    // The table reaches up to the highest present slot and keeps the gaps below it, so that slot
    // numbers stay the same: with slots 0 and 5 present, count is 6.
    for (int p = 0; p < MaxPlayers; ++p)
        if (snapshot.players[p].present)
            count = p + 1;
    for (int p = 0; p < count; ++p) {
        PlayerSlot player = PlayerOf(snapshot.players[p], p == snapshot.viewer);
        if (p != snapshot.viewer)
            player.isBot = player.attack = false;
        state.players.push_back(player);
        state.names.push_back(snapshot.players[p].name);
    }
    for (const SnapRocket_t& rocket : snapshot.rockets)
        state.rockets.push_back(RocketAt(rocket, snapshot.step));
    // Relies on the last rocket having the highest serial.
    state.nextRocketSerial = snapshot.rockets.empty() ? 0 : snapshot.rockets.back().serial + 1;
    return state;
}

std::array<float, 3> PositionOf(const DemoState_t& state, int slot)
{
    // Before the first prediction the table is empty, and the origin is returned.
    if (slot >= static_cast<int>(state.players.size()))
        return {};
    const PlayerSlot& player = state.players[slot];
    return {player.x, player.y, player.z};
}

// The share of a correction still drawn with stepsLeft of SmoothingSteps to go: each step
// keeps SmoothingKeep of it, so that most of it goes in the first steps, as the push that
// caused it would have moved the player, and none is left at the end.
float SmoothingShare(int stepsLeft)
{
    // With a keep of 0.6 over 10 steps, end is about 0.006. Subtracting it and dividing by the
    // rest makes the share exactly 1 with 10 steps left, about 0.6 with 9, about 0.07 with 5, and
    // 0 with none.
    const float end = std::pow(SmoothingKeep, static_cast<float>(SmoothingSteps));
    return (std::pow(SmoothingKeep, static_cast<float>(SmoothingSteps - stepsLeft)) - end) / (1 - end);
}

std::array<float, 3> CurrentOffset(const Client_t& client)
{
    const float share = SmoothingShare(client.offsetLeft);
    return {client.offset[0] * share, client.offset[1] * share, client.offset[2] * share};
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Whether a step's actions respawn the player: dead as the step begins, or killed by an
// action before the respawn.
bool Respawns(bool dead, const std::vector<LocalAction>& actions)
{
    for (const LocalAction action : actions) {
        dead = dead || action == LocalAction::Kill;
        // Order decides: Kill then Respawn counts for a living player, Respawn then Kill does not.
        if (action == LocalAction::Respawn && dead)
            return true;
    }
    return false;
}

// One predicted step from the state in the tables; its events, for the caller to judge.
// The own respawn is left to the server, whose dice choose the spot: the player stays dead
// where it fell until a snapshot shows it respawned.
std::vector<MatchEvent_t> PredictStep(Client_t& client, const InputStep_t& input)
{
    SlotInputs_t inputs;
    // A reference into inputs, so that erasing the respawn below also takes it out of what
    // RunMatchStep gets. The check for a respawn must come before that erasure.
    StepInput_t& own = inputs[client.slot] = ToStepInput(input);
    if (Respawns(Players[client.slot].dead, own.actions))
        client.respawnAwaited = true;
    std::erase(own.actions, LocalAction::Respawn);
    ApplyWalkSpeeds(Players[client.slot], input.speeds);
    RunMatchStep(inputs);
    return TakeStepEvents();
}

// The server respawned the own player after the snapshot before this one: it was dead
// there, or died since, and is alive now.
bool RespawnedSince(const Client_t& client, const Snapshot_t& snapshot)
{
    // With no earlier snapshot there is nothing to compare, and a player still dead has not
    // respawned.
    if (client.received.empty() || PlayerOf(snapshot.players[client.slot], true).dead)
        return false;
    // Still the previous snapshot, because TakeSnapshot stores the new one only after Repredict.
    const Snapshot_t& before = client.received.back();
    return PlayerOf(before.players[client.slot], true).dead ||
           std::ranges::any_of(snapshot.deaths, [&](const SnapDeath_t& death) {
               // Deaths up to the previous snapshot's step are left out; one of those may have
               // been followed by a respawn that snapshot already showed.
               return death.victim == client.slot && death.step > before.step;
           });
}

// A respawn is a teleport the client could not foresee: drawn at once, not a correction.
void Repredict(Client_t& client, const Snapshot_t& snapshot)
{
    // The old and new positions can be compared only if both belong to client.step; a prediction
    // that a snapshot had put ahead of the client's clock does not.
    const bool wasPredicting = client.predicting && client.predictedStep == client.step;
    const std::array<float, 3> before = PositionOf(client.predicted, client.slot);
    ApplyDemoState(PredictionStart(snapshot));
    // Cleared before the replay, which sets it again if a respawn is still among the inputs after
    // the snapshot.
    client.respawnAwaited = false;
    // With a snapshot of step 100 and the client at 104, inputs 101 to 104 are run again. Their
    // events are dropped, since ClRunStep has already queued the own shots.
    for (const auto& [step, input] : client.inputs)
        if (step > snapshot.step && step <= client.step)
            PredictStep(client, input);
    client.predicted = TakeDemoState();
    client.predicting = true;
    // If the snapshot is ahead of the client, no input is replayed, and ClRunStep leaves the
    // prediction alone until its step passes this one.
    client.predictedStep = std::max(client.step, snapshot.step);
    if (!wasPredicting)
        return;
    if (RespawnedSince(client, snapshot)) {
        client.offsetLeft = 0;
        return;
    }
    const std::array<float, 3> after = PositionOf(client.predicted, client.slot);
    const float correction = Distance(before, after);
    if (correction > CorrectionUnits)
        client.stats.corrections += 1;
    if (correction > SnapUnits) {
        client.offsetLeft = 0;
        return;
    }
    // Read before offset and offsetLeft change, as it depends on both. The new offset keeps the
    // drawn position where it was: with before 10, after 12 and 0.5 left, it becomes -1.5, and 12
    // - 1.5 is the 10.5 drawn until now.
    const std::array<float, 3> left = CurrentOffset(client);
    for (int i = 0; i < 3; ++i)
        client.offset[i] = left[i] + before[i] - after[i];
    client.offsetLeft = SmoothingSteps;
}

void MeasureError(Client_t& client, const Snapshot_t& snapshot)
{
    // Compares like with like: the snapshot's position against what ClRunStep recorded for the
    // same step, not against the newest prediction.
    const auto drawn = std::ranges::find(client.drawn, snapshot.step, &Client_t::DrawnStep_t::step);
    if (drawn == client.drawn.end())
        return;
    const PlayerSlot own = PlayerOf(snapshot.players[client.slot], true);
    if (drawn->respawnAwaited && !own.dead) {
        client.stats.awaitedSpawns += 1;
        return;
    }
    const std::array<float, 3> server = {own.x, own.y, own.z};
    client.stats.drawnErrors.push_back(Distance(drawn->drawn, server));
    client.stats.predictedErrors.push_back(Distance(drawn->predicted, server));
}

// Each rocket's shot and blast, and each death, is heard once: the own shots when they
// were predicted.
void HearSnapshot(Client_t& client, const Snapshot_t& snapshot)
{
    for (const SnapRocket_t& rocket : snapshot.rockets) {
        // The insert runs first, so an own shot's serial is remembered too, though its sound was
        // already queued by ClRunStep.
        if (client.rocketsHeard.insert(rocket.serial).second &&
            !(rocket.owner == client.slot && client.ownShots.contains(rocket.spawnStep)))
            client.sounds.push_back({MatchEventKind::Shot, rocket.x - rocket.dirX, rocket.y - rocket.dirY,
                                     rocket.z - rocket.dirZ, rocket.owner, {}});
        if (rocket.exploded && client.blastsHeard.insert(rocket.serial).second) {
            // The blast sounds where the rocket had flown to by its explode step.
            const Rocket blast = RocketAt(rocket, rocket.explodeStep);
            client.sounds.push_back({MatchEventKind::Explosion, blast.x, blast.y, blast.z, rocket.owner, {}});
        }
    }
    for (const SnapDeath_t& death : snapshot.deaths) {
        // The step and the victim together name a death, so one repeated in a later snapshot is
        // skipped.
        if (!client.deathsHeard.insert({death.step, death.victim}).second)
            continue;
        const PlayerSlot victim = PlayerOf(snapshot.players[death.victim], death.victim == client.slot);
        client.sounds.push_back({MatchEventKind::Death, victim.x, victim.y, victim.z, death.victim, death.line});
    }
    // The test keeps the unsigned subtraction from wrapping: step 5000 gives 904, step 4000 gives
    // 0.
    const uint32_t oldest = snapshot.step > HeardSteps ? snapshot.step - HeardSteps : 0;
    // Relies on the first rocket having the lowest serial. With no rockets in the snapshot, the
    // maximum lets every remembered serial below it go.
    const uint32_t lowestSerial = snapshot.rockets.empty() ? UINT32_MAX : snapshot.rockets.front().serial;
    std::erase_if(client.rocketsHeard, [&](uint32_t serial) { return serial < lowestSerial; });
    std::erase_if(client.blastsHeard, [&](uint32_t serial) { return serial < lowestSerial; });
    std::erase_if(client.ownShots, [&](uint32_t step) { return step < oldest; });
    std::erase_if(client.deathsHeard, [&](const std::pair<uint32_t, int32_t>& d) { return d.first < oldest; });
}

// The server's lead is trusted once every packet it measured left after the clock's last move.
void KeepLead(Client_t& client, const Snapshot_t& snapshot)
{
    // Without this wait, one deviation would be corrected again by each snapshot measured before
    // the last move took effect.
    if (snapshot.leadFrom == 0 || snapshot.leadFrom <= client.lastAdjust)
        return;
    // The wanted lead is 3 steps. A lead of 1 adds 2 steps, a lead of 5 holds 2 back, and a lead
    // of 4 is left alone.
    const int32_t wanted = WantedLeadSteps - snapshot.lead;
    if (wanted > 0) {
        client.extraSteps += wanted;
        // The extra steps are still to be run, so the move is complete only at this later step;
        // holding back runs none, so there the current step serves.
        client.lastAdjust = client.step + static_cast<uint32_t>(wanted);
    } else if (wanted < -1) {
        client.heldSteps += -wanted;
        client.lastAdjust = client.step;
    }
}

void TakeSnapshot(Client_t& client, Snapshot_t snapshot, net::Milliseconds now)
{
    if (!client.received.empty() && snapshot.step <= client.received.back().step)
        return;  // overtaken by a later one
    if (!client.received.empty())
        client.stats.longestSilence = std::max(client.stats.longestSilence, now - client.latestArrival);
    HearSnapshot(client, snapshot);
    MeasureError(client, snapshot);
    client.stats.lateInputs = snapshot.lateInputs;
    KeepLead(client, snapshot);
    std::erase_if(client.inputs, [&](const auto& kept) { return kept.first <= snapshot.step; });
    // Must come before the snapshot is stored, because RespawnedSince takes the last of received
    // for the previous one.
    Repredict(client, snapshot);
    // HearSnapshot and Repredict both read the deaths, so they can be cleared only now.
    snapshot.deaths.clear();
    client.received.push_back(std::move(snapshot));
    client.latestArrival = now;
    // A snapshot dropped here can no longer serve as a base, and a later one built on it is
    // refused.
    if (client.received.size() > KeptReceivedSnapshots)
        client.received.pop_front();
}

// The pointer leads into received, so it holds only until TakeSnapshot drops that entry.
const Snapshot_t* ReceivedSnapshot(const Client_t& client, uint32_t step)
{
    const auto at = std::ranges::find(client.received, step, &Snapshot_t::step);
    return at == client.received.end() ? nullptr : &*at;
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Headings the short way round.
float LerpAngle(float a, float b, float t)
{
    // From 350 to 10 the turn is 20, not -340. The result is not wrapped: halfway gives 360.
    const float turn = std::remainder(b - a, 360.0f);
    return a + turn * t;
}

DrawnPlayer_t DrawnOf(const PlayerSlot& player)
{
    return {true, player.x, player.y, player.z, player.pitch, player.yaw, player.dead};
}

}  // namespace

bool ClStart(Client_t& client, const net::Accept_t& accept, net::Milliseconds now)
{
    client = Client_t{};
    client.accept = accept;
    client.slot = accept.slot;
    client.step = accept.step;
    // Leads measured from this step or earlier are ignored by KeepLead.
    client.lastAdjust = accept.step;
    client.nextStepAt = now;
    // The generator draws on these dice, so the seed must be set first for the checksum to match
    // the server's.
    SeedRandom(accept.seed);
    GenerateHeightsAndSpawns();
    return accept.slot < MaxPlayers && WorldChecksum() == accept.checksum;
}

bool ClTakeMessage(Client_t& client, std::span<const uint8_t> message, net::Milliseconds now)
{
    if (message.empty())
        return false;
    // Declared out here because body may view it until the snapshot has been read.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> body = message.subspan(1);
    if (message[0] == static_cast<uint8_t>(MessageKind::SnapshotPart)) {
        const net::PartVerdict verdict = net::JoinPart(client.joiner, body, joined);
        // A part that leaves the snapshot incomplete is still a message taken, so waiting returns
        // true.
        if (verdict != net::PartVerdict::Complete)
            return verdict == net::PartVerdict::Waiting;
        body = joined;
    } else if (message[0] != static_cast<uint8_t>(MessageKind::Snapshot)) {
        return false;
    }
    uint32_t baseStep = 0;
    const Snapshot_t* base = nullptr;
    // A base step of 0 means the snapshot needs no base; any other must still be among the
    // received ones.
    if (!SnapshotBase(body, baseStep) || (baseStep && !(base = ReceivedSnapshot(client, baseStep)))) {
        client.stats.malformed += 1;
        return false;
    }
    Snapshot_t snapshot;
    const SnapVerdict verdict = ReadSnapshot(body, base, snapshot);
    if (verdict == SnapVerdict::Mismatch)
        client.stats.checksumMismatches += 1;
    if (verdict != SnapVerdict::Good || snapshot.viewer != client.slot) {
        client.stats.malformed += verdict == SnapVerdict::Malformed;
        return false;
    }
    TakeSnapshot(client, std::move(snapshot), now);
    return true;
}

int ClStepsDue(Client_t& client, net::Milliseconds now)
{
    int due = 0;
    // With nextStepAt at 100 and now at 125, the steps of 100, 110 and 120 are due and nextStepAt
    // becomes 130. Steps over the cap stay owed to the next call, since nextStepAt then remains
    // behind.
    while (now >= client.nextStepAt && due < static_cast<int>(MaxInputSteps)) {
        client.nextStepAt += StepMilliseconds;
        due += 1;
    }
    // Held steps use up time without running, which shortens the lead: 3 due with 2 held leaves 1.
    const int held = std::min(due, client.heldSteps);
    client.heldSteps -= held;
    due -= held;
    // Extra steps come on top of those due, at most MaxInputSteps a call; the rest wait.
    const int extra = std::min(client.extraSteps, static_cast<int>(MaxInputSteps));
    client.extraSteps -= extra;
    return due + extra;
}

void ClRunStep(Client_t& client, const InputStep_t& input)
{
    client.step += 1;
    client.inputs.emplace_back(client.step, input);
    if (client.inputs.size() > MaxKeptInputs)
        client.inputs.pop_front();
    client.offsetLeft = std::max(0, client.offsetLeft - 1);
    // The input is already kept for sending, even when there is no snapshot to predict from or the
    // latest one covers this step.
    if (!client.predicting || client.predictedStep >= client.step)
        return;
    ApplyDemoState(client.predicted);
    for (const MatchEvent_t& event : PredictStep(client, input)) {
        // Only the own shots are sounded from the prediction; other shots, blasts and deaths wait
        // for a snapshot. The step is remembered so that HearSnapshot can match it with the
        // rocket's spawn step.
        if (event.kind == MatchEventKind::Shot && event.player == client.slot) {
            client.sounds.push_back(event);
            client.ownShots.insert(client.step);
        }
    }
    client.predicted = TakeDemoState();
    client.predictedStep = client.step;
    const std::array<float, 3> position = PositionOf(client.predicted, client.slot), left = CurrentOffset(client);
    client.drawn.push_back(
        {client.step, {position[0] + left[0], position[1] + left[1], position[2] + left[2]}, position, client.respawnAwaited});
    if (client.drawn.size() > KeptDrawnSteps)
        client.drawn.pop_front();
}

std::vector<uint8_t> ClInputMessage(const Client_t& client)
{
    InputPacket_t packet;
    packet.snapshotAck = client.received.empty() ? 0 : client.received.back().step;
    const uint32_t acked = client.received.empty() ? 0 : client.received.back().inputAck;
    // Each message repeats all inputs not yet acknowledged, so the next one makes up for a lost
    // one.
    for (const auto& [step, input] : client.inputs) {
        if (step <= acked)
            continue;
        if (packet.steps.empty())
            packet.firstStep = step;
        packet.steps.push_back(input);
    }
    if (packet.steps.size() > MaxInputSteps) {
        const size_t dropped = packet.steps.size() - MaxInputSteps;
        packet.steps.erase(packet.steps.begin(), packet.steps.begin() + static_cast<ptrdiff_t>(dropped));
        // The packet names only its first step, so that moves along with the inputs dropped:
        // losing 3 from a run starting at 50 makes it 53.
        packet.firstStep += static_cast<uint32_t>(dropped);
    }
    return WriteInputPacket(packet);
}

PlayerSlot ClOwnPlayer(const Client_t& client)
{
    if (client.slot < static_cast<int>(client.predicted.players.size()))
        return client.predicted.players[client.slot];
    return PlayerSlot{};
}

DrawnPlayer_t ClDrawnPlayer(const Client_t& client, int slot, net::Milliseconds now)
{
    if (slot < 0 || slot >= MaxPlayers || client.received.empty())
        return {};
    if (slot == client.slot) {
        DrawnPlayer_t own = DrawnOf(ClOwnPlayer(client));
        const std::array<float, 3> left = CurrentOffset(client);
        own.x += left[0], own.y += left[1], own.z += left[2];
        return own;
    }
    // The server's rate may change during the match: the latest snapshot tells the one now.
    const double interval = 100.0 / client.received.back().snapshotRate;
    // The moment to draw, in steps. At 25 snapshots a second the interval is 4 steps; 20 ms after
    // step 200 arrived, this gives 200 + 2 - 12 = 190.
    const double at = client.received.back().step + static_cast<double>(now - client.latestArrival) / StepMilliseconds -
                      InterpolationSnapshots * interval;
    const Snapshot_t* from = &client.received.front();
    const Snapshot_t* to = from;
    // Leaves from at the last snapshot before that moment and to at the first one not before it.
    // Past the newest snapshot, or before the oldest, both are the same one.
    for (const Snapshot_t& snapshot : client.received) {
        to = &snapshot;
        if (snapshot.step >= at)
            break;
        from = &snapshot;
    }
    // Without both ends there is nothing to blend: a player who has just appeared stands where the
    // later snapshot has it, and one who has gone is not drawn.
    if (!from->players[slot].present || !to->players[slot].present)
        return to->players[slot].present ? DrawnOf(PlayerOf(to->players[slot], false)) : DrawnPlayer_t{};
    const PlayerSlot a = PlayerOf(from->players[slot], false), b = PlayerOf(to->players[slot], false);
    // Moment 190 between steps 188 and 192 gives 0.5. Equal steps would divide by zero, so they
    // take the later state whole.
    const float t = to->step > from->step ? static_cast<float>(std::clamp((at - from->step) / (to->step - from->step), 0.0, 1.0)) : 1;
    return {true, Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.pitch, b.pitch, t),
            LerpAngle(a.yaw, b.yaw, t), t < 1 ? a.dead : b.dead};
}

std::array<int32_t, MaxPlayers> ClPings(const Client_t& client)
{
    std::array<int32_t, MaxPlayers> pings;
    pings.fill(-1);
    if (client.received.empty())
        return pings;
    const Snapshot_t& latest = client.received.back();
    for (int p = 0; p < MaxPlayers; ++p) {
        const SnapPlayer_t& player = latest.players[p];
        if (player.present && !PlayerOf(player, p == latest.viewer).isBot)
            pings[p] = player.pingMs;
    }
    return pings;
}

std::vector<MatchEvent_t> ClTakeSounds(Client_t& client)
{
    return std::exchange(client.sounds, {});
}

// The caller gives the payload alone: 100 bytes count as 128 with the headers.
void ClCountDatagram(Client_t& client, size_t payloadBytes, bool up)
{
    (up ? client.stats.bytesUp : client.stats.bytesDown) += payloadBytes + DatagramHeaderBytes;
    (up ? client.stats.datagramsUp : client.stats.datagramsDown) += 1;
}
