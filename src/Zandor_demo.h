// Demos: a match recorded step by step and played back. A demo holds the world's seed and
// the whole simulation state at its first step, then only what the local player did at each
// step; everything else follows from the simulation, which is checked against the recording
// once a second of game time. The file format is described at the top of Zandor_demo.cpp.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_plr.h"

// Raised with every change to what the simulation does, so that an older demo is refused
// instead of drifting away from its recording.
constexpr std::string_view GameVersion = "1.0";
constexpr uint32_t DemoFormatVersion = 1;
constexpr int DemoStepsPerSecond = 100;  // steps between two state checks
constexpr size_t MaxDemoBytes = 64u << 20;
constexpr size_t MaxDemoCommand = 255;

// Buttons held during a step.
enum : uint8_t {
    HeldMoveLeft = 1,
    HeldMoveRight = 2,
    HeldMoveForward = 4,
    HeldMoveBack = 8,
    HeldAttack = 16,
    HeldMask = 31,
};
// One-shot actions pressed since the step before.
enum : uint8_t {
    LatchedJump = 1,
    LatchedKill = 2,
    LatchedRespawn = 4,
    LatchedMask = 7,
};

// What the local player did in one step.
struct DemoStep_t {
    uint8_t held = 0;
    uint8_t latched = 0;
    float yawTurn = 0, pitchTurn = 0;  // degrees turned in this step
    std::string command;               // a command line that changes the simulation, run at this step
};
// Same flags, same command, and turns with the same bit patterns (-0 is not 0).
bool SameStep(const DemoStep_t& a, const DemoStep_t& b);

// Everything the simulation reads or writes, apart from the island and FrameTime.
struct DemoState_t {
    float cl_forwardspeed = 0, cl_sidespeed = 0;
    uint32_t randomState = 1;
    std::vector<PlayerSlot> players;  // PlayerCount slots
    std::vector<std::string> names;   // their PlayerNames
    std::vector<Rocket> rockets;      // RocketCount records
    KillFeed_t killFeed;
};
DemoState_t TakeDemoState();
void ApplyDemoState(const DemoState_t& state);
// CRC-32 of the state as a demo stores it; the same state gives the same value on every run.
uint32_t SimulationChecksum();
// CRC-32 of HeightField and SpawnPoints.
uint32_t WorldChecksum();
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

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

// Checks a whole demo; on success `demo` holds it, otherwise `demo` is left as it was.
DemoStatus_t ParseDemo(std::string bytes, const std::string& name, DemoFile_t& demo);
// Reads a regular file of at most MaxDemoBytes and parses it, named by its path.
DemoStatus_t ReadDemoFile(const std::string& path, DemoFile_t& demo);

// Encodes a demo into memory; DemoRecorder writes what it produces to a file.
class DemoEncoder {
public:
    // The prelude and header, from the current state and the island made from `seed`.
    void Begin(uint32_t seed);
    // A step that has just run; its second's last step also stores SimulationChecksum().
    // False for a command longer than MaxDemoCommand, which is not recorded.
    bool Step(const DemoStep_t& step);
    // Closes the last second, checked against the state as it is now, and ends the demo.
    void End();
    // Encoded bytes not yet taken.
    std::string Take();
    uint32_t Steps() const { return steps_; }

private:
    void FlushRun();
    void CloseSecond();
    std::string out_;
    std::string records_;
    DemoStep_t previous_;
    int secondSteps_ = 0;
    int run_ = 0;
    uint32_t steps_ = 0;
};

// Records into `path`: the demo grows in path + ".part" and takes its name when it stops.
class DemoRecorder {
public:
    DemoRecorder() = default;
    DemoRecorder(const DemoRecorder&) = delete;
    DemoRecorder& operator=(const DemoRecorder&) = delete;
    ~DemoRecorder();  // an unfinished recording is stopped
    // Starts from the current state, on the island of `seed`. A recording still running is
    // stopped first, and what its Stop would have said is lost: stop it yourself to hear it.
    DemoStatus_t Start(const std::string& path, uint32_t seed);
    // After each step has run, with the input that step used. False once the recording
    // has failed; Stop then says why.
    bool Record(const DemoStep_t& step);
    // Ends the demo between two steps and puts it in place; a failure leaves no file.
    DemoStatus_t Stop();
    bool Recording() const { return recording_; }

private:
    bool Write();
    DemoStatus_t Fail(const std::string& reason);
    DemoEncoder encoder_;
    std::string path_;
    std::string partPath_;
    std::ofstream file_;
    bool recording_ = false;
    std::string failure_;
};

// Plays a parsed demo: the island and state it starts from, then its steps one at a time.
// The island is regenerated without its GL list; whoever draws it compiles the list again.
class DemoPlayback {
public:
    // The island of the demo's seed and its starting state; a different island is a mismatch
    // at second 0.
    DemoStatus_t Start(DemoFile_t demo);
    // The next step's input; false when every step has been played.
    bool NextStep(DemoStep_t& step);
    // After that step has run: at the end of each second the state must be the recorded one.
    DemoStatus_t StepDone();
    uint32_t StepsPlayed() const { return played_; }

private:
    DemoFile_t demo_;
    std::vector<DemoStep_t> second_;
    size_t secondIndex_ = 0;
    size_t inSecond_ = 0;
    uint32_t played_ = 0;
};

// Plays every step through runStep (which applies the input and runs the step) and stops at
// the first second whose state differs from the recording.
DemoStatus_t ReplayDemo(DemoFile_t demo, const std::function<void(const DemoStep_t&)>& runStep);
