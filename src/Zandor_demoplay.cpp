// Playing a checked demo back on the island and from the state it recorded.
#include "Zandor_demoplay.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "Zandor_cvar.h"
#include "Zandor_island.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"

namespace {

DemoStatus_t Mismatch(const std::string& name, size_t second)
{
    return DemoError(DemoFault::Mismatch, name,
                     "the game no longer matches the recording at second " + std::to_string(second));
}

}  // namespace

// The state goes in first, since the settings are then read back from the local player's slot it
// filled.
void PutInPlay(const DemoState_t& state)
{
    ApplyDemoState(state);
    SettingsFromLocalSlot();
}

DemoStatus_t DemoPlayback::Start(DemoFile_t demo)
{
    demo_ = std::move(demo);
    // Empty, with both indexes at 0, this makes the first NextStep decode second 0.
    second_.clear();
    secondIndex_ = inSecond_ = 0;
    played_ = 0;
    // The game on the island it has stays as it is unless the demo's island is the recorded one.
    const std::vector<float> heights(std::begin(HeightField), std::end(HeightField));
    const std::vector<SpawnPoint> spawns(std::begin(SpawnPoints), std::end(SpawnPoints));
    // Kept because the island can only be compared after it is generated, which reseeds the
    // generator and overwrites both tables; a refusal puts all three back.
    const uint32_t random = RandomState();
    SeedRandom(demo_.seed);
    GenerateHeightsAndSpawns();
    if (WorldChecksum() != demo_.worldChecksum) {
        std::copy(heights.begin(), heights.end(), HeightField);
        std::copy(spawns.begin(), spawns.end(), SpawnPoints);
        SeedRandom(random);
        // Second 0 means the island itself differed, before any step ran.
        return Mismatch(demo_.name, 0);
    }
    PutInPlay(demo_.start);
    return {};
}

bool DemoPlayback::NextStep(StepInput_t& step)
{
    if (inSecond_ == second_.size()) {
        // Every second is used up, or the demo has none; `step` is left as it was.
        if (secondIndex_ == demo_.seconds.size())
            return false;
        StepsOfSecond(demo_, secondIndex_++, second_);
        inSecond_ = 0;
    }
    step = second_[inSecond_++];
    return true;
}

DemoStatus_t DemoPlayback::StepDone()
{
    if (second_.empty())
        return {};
    ++played_;
    // NextStep has already moved secondIndex_ on: after step 100 it is 1, so seconds[0] is
    // compared and second 1 reported. A shorter last second is compared at its own last step.
    if (inSecond_ == second_.size() && SimulationChecksum() != demo_.seconds[secondIndex_ - 1].checksum)
        return Mismatch(demo_.name, secondIndex_);
    return {};
}

// runStep must advance the simulation by exactly one step, as StepDone takes the checksum right
// after it; the first mismatch ends the replay.
DemoStatus_t ReplayDemo(DemoFile_t demo, const std::function<void(const StepInput_t&)>& runStep)
{
    DemoPlayback playback;
    DemoStatus_t status = playback.Start(std::move(demo));
    StepInput_t step;
    while (status.Ok() && playback.NextStep(step)) {
        runStep(step);
        status = playback.StepDone();
    }
    return status;
}
