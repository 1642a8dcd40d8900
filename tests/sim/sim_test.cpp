// The match run by the simulation library alone, as a server or a prediction would run it:
// the same state at every second as the full game's replay of the same inputs.
#include <gtest/gtest.h>

#include <vector>

#include "Zandor_event.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"
#include "Zandor_stepinput.h"
#include "scripted_match.h"

namespace {

// The human's record as a step from elsewhere comes: its actions under the rules, then the step.
void StepFromElsewhere(const StepInput_t& input)
{
    ApplyActionsAllowed(LocalPlayer, input);
    SlotInputs_t inputs;
    inputs[LocalPlayer] = input;
    RunStep(inputs);
}

TEST(SimulationAlone, TheScriptedMatchGivesTheGamesStateAtEverySecond)
{
    ResetPlayersAndRockets();
    ResetKillFeed();
    StepEvents.clear();
    const std::vector<uint32_t> seconds = PlayScriptedMatch(StepFromElsewhere);
    ASSERT_EQ(seconds.size(), static_cast<size_t>(ScriptedMatchSeconds));
    for (int s = 0; s < ScriptedMatchSeconds; ++s)
        ASSERT_EQ(seconds[s], ScriptedMatchChecksums[s]) << "second " << s + 1;
}

}  // namespace
