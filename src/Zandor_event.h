// What a step did that the player's side shows or plays: shots, blasts and deaths, in the
// order they happened. The step only lists them, so that a step run again (to check a
// replay, or to predict) gives the same list and plays nothing by itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class MatchEventKind : uint8_t { Shot, Explosion, Death };

struct MatchEvent_t {
    MatchEventKind kind = MatchEventKind::Shot;
    float x = 0, y = 0, z = 0;  // where the rocket was fired or burst, or where the victim fell
    int32_t player = 0;         // the shooter, the rocket's owner, or the victim
    std::string line;           // a death's kill-feed line
    bool operator==(const MatchEvent_t&) const = default;
};

// The running step's events; SimulateFrame starts it empty.
extern std::vector<MatchEvent_t> StepEvents;
// The events listed since they were last taken; the list starts empty again.
std::vector<MatchEvent_t> TakeStepEvents();
