// Demos: a match recorded step by step and played back. A demo holds the world's seed and
// the whole simulation state at its first step, then only what the local player did at each
// step; everything else follows from the simulation, which is checked against the recording
// once a second of game time. The file format is described at the top of Zandor_demo.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_state.h"
#include "Zandor_step.h"
#include "files.h"

// Raised with every change to what the simulation does, so that an older demo is refused
// instead of drifting away from its recording.
constexpr std::string_view GameVersion = "1.2";
constexpr uint32_t DemoFormatVersion = 2;
constexpr int DemoStepsPerSecond = static_cast<int>(StepsPerSecond);  // steps between two state checks
constexpr size_t MaxDemoBytes = 64u << 20;
// What one step record holds at most: its actions, and the characters of its commands.
constexpr size_t MaxStepActions = 255;
constexpr size_t MaxDemoCommand = 255;

// Same buttons, actions and commands, and turns with the same bit patterns (-0 is not 0).
bool SameStep(const StepInput_t& a, const StepInput_t& b);
// A command line a step may list: only commands that change what the simulation reads.
bool IsListableCommand(std::string_view line);

enum class DemoFault {
    None,
    Missing,
    Unreadable,
    Unwritable,
    WrongMagic,
    OtherFormat,
    OtherVersion,
    Truncated,
    Corrupt,
    Mismatch,
};
struct DemoStatus_t {
    DemoFault fault = DemoFault::None;
    std::string message;  // one console line naming the demo; empty when all is well
    bool Ok() const { return fault == DemoFault::None; }
};

// One second of a demo: where its step records lie in the file, and the state after it.
struct DemoSecond_t {
    size_t offset = 0, length = 0;
    int steps = 0;
    uint32_t checksum = 0;
};
// A demo that has passed every check but the replay itself.
struct DemoFile_t {
    std::string name;  // as messages show it
    std::string bytes;
    uint32_t seed = 0;
    uint32_t worldChecksum = 0;
    DemoState_t start;
    std::vector<DemoSecond_t> seconds;
    uint32_t steps = 0;
};

// A real match is never this long; a demo of more seconds is refused as soon as its reader
// meets the first one beyond.
constexpr size_t MaxDemoSeconds = 24 * 60 * 60;

// Reads and checks a demo a slice at a time, so that a large one never holds up a frame for
// long: a slice ends at the first look at the clock past its budget, and between two looks
// it reads at most DemoReadChunk bytes or checks one part (the prelude, the header, a second).
constexpr size_t DemoReadChunk = 1 << 20;
class DemoReader {
public:
    // A regular file of at most MaxDemoBytes, named by its path; a fault is also Status().
    DemoStatus_t Open(const std::string& path);
    // Bytes already in memory, all there is of the demo.
    void Use(std::string bytes, const std::string& name);
    // Reads and checks on for `seconds` of clock(); true once the demo is checked or refused.
    bool Continue(double seconds, double (*clock)());
    const DemoStatus_t& Status() const { return status_; }
    // The checked demo, once Continue has returned true with Status() Ok.
    DemoFile_t& Demo() { return demo_; }
    size_t BytesRead() const { return demo_.bytes.size(); }

private:
    enum class Part { Prelude, Header, Seconds, Done };
    bool CheckPart();
    void ReadChunk();
    void Finish(DemoStatus_t status);
    struct Closer {
        void operator()(plat::InFile_t* file) const;
    };
    std::unique_ptr<plat::InFile_t, Closer> file_;
    bool allRead_ = false;
    DemoFile_t demo_;
    size_t checked_ = 0;  // bytes of demo_.bytes checked
    Part part_ = Part::Done;
    DemoStatus_t status_;
};

// Checks a whole demo; on success `demo` holds it, otherwise `demo` is left as it was.
DemoStatus_t ParseDemo(std::string bytes, const std::string& name, DemoFile_t& demo);
// Reads a regular file of at most MaxDemoBytes and checks it at once, named by its path.
DemoStatus_t ReadDemoFile(const std::string& path, DemoFile_t& demo);

// What of a demo cut short can be kept: its bytes up to the end of its last whole second,
// the seconds and steps in them; all of it when it is whole. False when its prelude or
// header is not whole and sound.
struct DemoPart_t {
    size_t length = 0, seconds = 0;
    uint32_t steps = 0;
    bool whole = false;
};
bool WholePartOfDemo(std::string bytes, DemoPart_t& part);
// The end of a demo of that many steps, which follows its last second.
std::string DemoEnd(uint32_t steps);

// Encodes a demo into memory; DemoRecorder writes what it produces to a file.
class DemoEncoder {
public:
    // The prelude and header, from the current state and the island made from `seed`.
    void Begin(uint32_t seed);
    // A step that has just run; its second's last step also stores SimulationChecksum().
    // False for a step with more than MaxStepActions actions or MaxDemoCommand characters of
    // commands, or a command that is not listable, which is not recorded.
    bool Step(const StepInput_t& step);
    // Closes the last second, checked against the state as it is now, and ends the demo.
    void End();
    // The same, with the state's checksum after the last step given.
    void End(uint32_t checksum);
    // Encoded bytes not yet taken.
    std::string Take();
    uint32_t Steps() const { return steps_; }

private:
    void FlushRun();
    void CloseSecond(uint32_t checksum);
    std::string out_;
    std::string records_;
    StepInput_t previous_;
    int secondSteps_ = 0;
    int run_ = 0;
    uint32_t steps_ = 0;
};

// Plays a parsed demo: the island and state it starts from, then its steps one at a time.
// The island is regenerated without its GL list; whoever draws it compiles the list again.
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
DemoStatus_t ReplayDemo(DemoFile_t demo, const std::function<void(const StepInput_t&)>& runStep = ReplayStep);

// ---- Demos in the game -----------------------------------------------------------
// The console's record, stop, playdemo and timedemo. Demos live in ConfigFolder() + "demos/",
// named by a demo name alone; the player's own game is put aside while one plays and comes
// back when it ends.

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
