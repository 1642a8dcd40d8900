// The demo's bytes: a match recorded step by step, as the world's seed and the whole
// simulation state at its first step, then only what the local player did at each step and
// the state's checksum once a second. Encoding and checking them work on the records they are
// given and look at nothing of the game; the layout is described at the top of
// Zandor_demofmt.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_state.h"
#include "Zandor_stepinput.h"

// Raised with every change to what the simulation does, so that an older demo is refused
// instead of drifting away from its recording.
constexpr std::string_view GameVersion = "1.2";
constexpr uint32_t DemoFormatVersion = 2;
constexpr int DemoStepsPerSecond = static_cast<int>(StepsPerSecond);  // steps between two state checks
constexpr size_t MaxDemoBytes = 64u << 20;
// What one step record holds at most: its actions, and the characters of its commands.
constexpr size_t MaxStepActions = 255;
constexpr size_t MaxDemoCommand = 255;
// The longest step record, and the most a second's step records take.
constexpr size_t MaxStepRecord = 1 + 1 + 1 + 1 + MaxStepActions + 4 + 4 + 1 + MaxDemoCommand;
constexpr size_t MaxSecondBytes = DemoStepsPerSecond * MaxStepRecord;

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
// "Demo NAME: reason".
DemoStatus_t DemoError(DemoFault fault, const std::string& name, const std::string& reason);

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

// Checks a demo's bytes one part at a time (the prelude, the header, a second, the end), as
// far as they have come, filling in the demo's seed, start and seconds.
class DemoCheck {
public:
    // From the first byte of a demo.
    void Start();
    // Checks the next part of demo.bytes. False, with nothing checked, when the part needs
    // bytes not there yet and more may come (allRead false): it is cut off, or it is the end
    // and more may follow it.
    bool Next(DemoFile_t& demo, bool allRead);
    // Ends the check with a fault found outside the bytes.
    void Fail(DemoStatus_t status);
    // The demo is checked or refused; Status() says which.
    bool Done() const { return part_ == Part::Done; }
    const DemoStatus_t& Status() const { return status_; }

private:
    enum class Part { Prelude, Header, Seconds, Done };
    size_t checked_ = 0;  // bytes of the demo checked
    Part part_ = Part::Done;
    DemoStatus_t status_;
};

// Checks a whole demo; on success `demo` holds it, otherwise `demo` is left as it was.
DemoStatus_t ParseDemo(std::string bytes, const std::string& name, DemoFile_t& demo);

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

// The steps of a checked demo's second (0 the first).
void StepsOfSecond(const DemoFile_t& demo, size_t second, std::vector<StepInput_t>& steps);

// Encodes a demo into memory; DemoRecorder writes what it produces to a file.
class DemoEncoder {
public:
    // The prelude and header: the island's seed and WorldChecksum, and the state at the
    // first step.
    void Begin(uint32_t seed, uint32_t worldChecksum, const DemoState_t& state);
    // A step that has just run, and SimulationChecksum() after it, which its second's last
    // step stores. False for a step with more than MaxStepActions actions or MaxDemoCommand
    // characters of commands, or a command that is not listable, which is not recorded.
    bool Step(const StepInput_t& step, uint32_t checksum);
    // Closes the last second, with the state's checksum after the last step, and ends the demo.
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
