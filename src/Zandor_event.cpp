/*
 * Hands the step's event list over by move, copying no event.
 */
#include "Zandor_event.h"

#include <utility>

std::vector<MatchEvent_t> StepEvents;

std::vector<MatchEvent_t> TakeStepEvents()
{
    return std::exchange(StepEvents, {});
}
