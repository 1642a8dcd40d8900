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

// A demo of the game's state as it is now, then `seconds` seconds in which nothing is done,
// each in its smallest record.
constexpr size_t IdleSecondBytes = 13;
std::string IdleDemo(size_t seconds);
// The same with seconds in which every step holds the most a step can: 255 kills and a
// name of 250 letters, some 51 KB a second.
std::string BusyDemo(size_t seconds);
// The seconds of an IdleDemo of the state as it is now that fill `size` bytes at most.
size_t IdleSecondsIn(size_t size);

// What the scoreboard shows: every player's frags and name.
struct Scores_t {
    std::vector<int32_t> frags;
    std::vector<std::string> names;
    bool operator==(const Scores_t&) const = default;
};
Scores_t CurrentScores();
