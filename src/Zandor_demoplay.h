// Playing a checked demo back: the island of its seed and the state it starts from, then its
// steps one at a time, checked against the recording at the end of each second.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Zandor_demofmt.h"

// Plays a parsed demo. The island is regenerated without its GL list; whoever draws it
// compiles the list again.
class DemoPlayback {
public:
    // The island of the demo's seed and its starting state; a different island is a mismatch
    // at second 0.
    DemoStatus_t Start(DemoFile_t demo);
    // The next step's input; false when every step has been played.
    bool NextStep(StepInput_t& step);
    // After that step has run: at the end of each second the state must be the recorded one.
    DemoStatus_t StepDone();
    uint32_t StepsPlayed() const { return played_; }
    uint32_t Steps() const { return demo_.steps; }  // in the whole demo

private:
    DemoFile_t demo_;
    std::vector<StepInput_t> second_;
    size_t secondIndex_ = 0;
    size_t inSecond_ = 0;
    uint32_t played_ = 0;
};

// Plays every step through runStep (ReplayStep, or a stand-in of a test) and stops at the
// first second whose state differs from the recording.
DemoStatus_t ReplayDemo(DemoFile_t demo, const std::function<void(const StepInput_t&)>& runStep);

// A demo's state, or the player's own, in play: the local player walks by its settings.
void PutInPlay(const DemoState_t& state);
