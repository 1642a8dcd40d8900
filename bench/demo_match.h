// A scripted match for demos: the local player walks, strafes, fires, jumps, turns, renames
// himself, changes his speeds, dies and comes back, through the frame loop's own steps on a
// fake clock with frames of uneven length. Shared by the demo tests and benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Zandor_step.h"

constexpr uint32_t DemoMatchSeed = 2025;

// The island of DemoMatchSeed (MatchSeed too) and `players` players respawned on it, bots
// named "Bot <n>" unless they have a name; nothing else of the game is reset.
void StartDemoMatch(int players);

class ScriptedMatch {
public:
    // Frames until the clock has taken `steps` more steps, with the player's doings between them.
    void Play(int steps);
    // `record name`, seconds of play, `stop`.
    void Record(const std::string& name, int seconds);
    // What the player does before the given frame, through the console's commands and
    // the mouse, as the frame loop gathers it.
    static void Act(int frame);

private:
    StepClock_t clock_;
    double now_ = 100;
    int frame_ = 0;
};

// What the scoreboard shows: every player's frags and name.
struct Scores_t {
    std::vector<int32_t> frags;
    std::vector<std::string> names;
    bool operator==(const Scores_t&) const = default;
};
Scores_t CurrentScores();
