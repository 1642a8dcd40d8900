// Demos in the game: the console's record, stop, playdemo and timedemo. Demos live in
// ConfigFolder() + "demos/", named by a demo name alone; the player's own game is put aside
// while one plays and comes back when it ends.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "Zandor_state.h"

// Letters, digits, "-" and "_", at most MaxDemoName of them, and no device name of Windows
// (con, nul, com1 ...): a name that cannot leave the demos folder on any platform.
constexpr size_t MaxDemoName = 64;
bool IsDemoName(std::string_view name);
// ConfigFolder() + "demos/" + name + ".dem", in the platform's separators; empty without a
// config folder.
std::string DemoPath(const std::string& name);

enum class DemoPace {
    Recorded,  // steps as real time calls for them, as they were played
    Timed,     // one step a frame, as fast as frames come: the frame rate is measured
};
// The demo file a command names; empty, and the console says why, when there is none.
std::string PathOfDemo(const std::string& name, const char* usage);
// Ends the recording, or the demo being read or playing.
void StopDemo();
// Reads the demo in slices (a small one at once, a large one over the next frames), then
// plays it; the game goes on meanwhile.
void PlayDemo(const std::string& name, DemoPace pace);
// A network game takes the single-player match's place: the recording ends, and a demo
// being read is not played.
void EndDemosForSession();
// Each frame: a demo being read goes on being read, for a slice of the frame.
void ReadDemoSlice();
bool DemoPlaying();
bool DemoTimed();
// While a demo plays, the player's own game, put aside with his speeds and name; null otherwise.
const DemoState_t* GameAside();
// The frame's steps while a demo plays, in place of the match's own.
void PlayDemoSteps(double now);
// Shut-down: the recording ends (a failure goes to standard error) and the player's own
// game comes back from a demo playing.
void EndDemos();
