/*
 * Lets the local human's actions through before the step runs.
 */
#include "Zandor_match.h"

void RunMatchStep(const SlotInputs_t& inputs)
{
    if (LocalPlayer < PlayerCount && !Players[LocalPlayer].isBot)
        ApplyActionsAllowed(LocalPlayer, inputs[LocalPlayer]);
    RunStep(inputs);
}
