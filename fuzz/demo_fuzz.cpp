// Arbitrary bytes as a demo file, read by the demo format and the match alone, against the
// game's settings table, so that the steps' listed commands and the slots' settings are
// checked as the game checks them. The first byte's lowest bit has the target mend the
// lengths' complements and the CRCs first, so that changes reach what those guard. A demo is refused with one line naming it and the match
// untouched, or it is accepted: then its state and steps encode again to the same demo, and
// the match runs on from its state on the island of its seed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Zandor_demofmt.h"
#include "Zandor_island.h"
#include "Zandor_plr.h"
#include "Zandor_settings.h"
#include "Zandor_sim.h"
#include "Zandor_state.h"
#include "fuzz_match.h"

namespace {

constexpr int FramesAfterStart = 20;

// The match each input starts from.
struct FuzzMatch_t {
    DemoState_t state;
    std::vector<float> heights;
    std::vector<SpawnPoint> spawns;
};
FuzzMatch_t Start;

void MakeStart()
{
    MakeFuzzIsland();
    RespawnFuzzPlayers();
    Start = {TakeDemoState(), {std::begin(HeightField), std::end(HeightField)},
             {std::begin(SpawnPoints), std::end(SpawnPoints)}};
}

void ResetMatch()
{
    std::copy(Start.heights.begin(), Start.heights.end(), HeightField);
    std::copy(Start.spawns.begin(), Start.spawns.end(), SpawnPoints);
    ApplyDemoState(Start.state);
}

uint32_t Get(const std::string& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

void Put(std::string& b, size_t at, int n, uint32_t v)
{
    for (int i = 0; i < n; ++i, v >>= 8)
        b[at + i] = static_cast<char>(v & 0xFF);
}

// Walks the parts as far as the bytes go, making each length's complement and CRC fit.
void MendChecks(std::string& b)
{
    size_t pos = 8 + 4;
    if (b.size() < pos + 1)
        return;
    pos += 1 + static_cast<uint8_t>(b[pos]);
    if (b.size() < pos + 8)
        return;
    const uint32_t header = Get(b, pos, 4);
    Put(b, pos + 4, 4, ~header);
    if (b.size() - pos - 8 < header + size_t{4})
        return;
    Put(b, pos + 8 + header, 4, Crc32(std::string_view(b).substr(pos + 8, header)));
    pos += 12 + header;
    while (pos + 4 <= b.size()) {
        const uint32_t length = Get(b, pos, 2);
        Put(b, pos + 2, 2, ~length);
        const size_t covered = length == 0 ? 8 : 4 + length;
        if (b.size() - pos < covered + 4)
            return;
        Put(b, pos + covered, 4, Crc32(std::string_view(b).substr(pos, covered)));
        if (length == 0)
            return;
        pos += covered + 8;
    }
}

void CheckTables()
{
    if (PlayerCount < 1 || PlayerCount > MaxPlayers || RocketCount < 0 || RocketCount > MaxRockets ||
        KillFeed.count < 0 || KillFeed.count > KillFeedLines)
        FuzzFail("a count outside its table");
    for (int p = 0; p < PlayerCount; ++p)
        if (Players[p].lastAttacker < 0 || Players[p].lastAttacker >= PlayerCount)
            FuzzFail("a player credited to nobody");
    for (int r = 0; r < RocketCount; ++r)
        if (Rockets[r].owner < 0 || Rockets[r].owner >= PlayerCount)
            FuzzFail("a rocket of nobody");
}

// Every step of the demo, second by second.
std::vector<StepInput_t> StepsOf(const DemoFile_t& demo)
{
    std::vector<StepInput_t> steps, second;
    for (size_t s = 0; s < demo.seconds.size(); ++s) {
        StepsOfSecond(demo, s, second);
        steps.insert(steps.end(), second.begin(), second.end());
    }
    return steps;
}

void CheckAccepted(const DemoFile_t& demo)
{
    SeedRandom(demo.seed);
    GenerateHeightsAndSpawns();
    if (WorldChecksum() != demo.worldChecksum)
        return;  // the seed's island is not the recorded one
    ApplyDemoState(demo.start);
    CheckTables();
    const std::vector<StepInput_t> steps = StepsOf(demo);
    if (steps.size() != demo.steps)
        FuzzFail("the steps decoded differ from the steps counted");
    DemoEncoder encoder;
    encoder.Begin(demo.seed, WorldChecksum(), TakeDemoState());
    for (const StepInput_t& step : steps)
        if (!encoder.Step(step, SimulationChecksum()))
            FuzzFail("a step read from a demo cannot be written again");
    encoder.End(SimulationChecksum());
    DemoFile_t again;
    if (!ParseDemo(encoder.Take(), "again", again).Ok() || again.steps != demo.steps)
        FuzzFail("a demo written again is refused");
    if (again.seed != demo.seed || again.worldChecksum != demo.worldChecksum)
        FuzzFail("a demo written again starts on another island");
    const std::vector<StepInput_t> stepsAgain = StepsOf(again);
    for (size_t i = 0; i < steps.size(); ++i)
        if (!SameStep(stepsAgain[i], steps[i]))
            FuzzFail("a step written again comes back different");
    FrameTime = 0.01f;
    for (int frame = 0; frame < FramesAfterStart; ++frame)
        SimulateFrame();
    CheckTables();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    AddGameSettings();
    MakeStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        MendChecks(bytes);
    ResetMatch();
    const uint32_t state = SimulationChecksum();
    DemoFile_t demo;
    const DemoStatus_t status = ParseDemo(std::move(bytes), "fuzz", demo);
    if (status.Ok() != status.message.empty())
        FuzzFail("a fault without a message, or a message without a fault");
    if (status.Ok()) {
        CheckAccepted(demo);
        return 0;
    }
    if (status.message.rfind("Demo fuzz: ", 0) != 0 || status.message.find('\n') != std::string::npos)
        FuzzFail("a refusal that is not one line naming the demo");
    if (SimulationChecksum() != state || !std::equal(Start.heights.begin(), Start.heights.end(), HeightField))
        FuzzFail("a refused demo changed the game");
    return 0;
}
