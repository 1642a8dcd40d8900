// Recording demos into files. A recording grows in a working file of its own beside its
// demo, NAME.dem.part (NAME.dem.2.part and on while that name is taken), made new for it
// and held by this game alone; each second goes to the file as soon as it is whole, so a
// crash loses at most the second under way. At the end the file is flushed and takes the
// demo's name, replacing only the demo that was there when the recording began: a demo
// another game put there meanwhile stays, and this one takes the first free NAME-2,
// NAME-3 ... A working file that a crash left behind is found at the next start and kept,
// up to its last whole second, as NAME-recovered.
#pragma once
#include <cstdint>
#include <string>

#include "Zandor_demofmt.h"
#include "Zandor_stepinput.h"
#include "files.h"

// NAME, NAME-2 ... NAME-MaxDemoNumber: the names one demo may take.
constexpr int MaxDemoNumber = 100;

// What became of a working file a recording left.
struct RecoveredDemo_t {
    bool claimed = false;  // false: another game has it, or it is no file of ours
    std::string kept;      // the demo's name, empty when it could not be kept
    uint32_t steps = 0;
    std::string line;      // the console's line about it; empty when not claimed
};
// Keeps what the working file at partPath holds, up to its last whole second, as the
// demo NAME-recovered beside it (NAME-recovered-2 ... when that is taken).
RecoveredDemo_t RecoverDemo(const std::string& partPath);

// How far a recording may grow: by default as far as a demo the game reads back may be.
struct DemoLimits_t {
    size_t bytes = MaxDemoBytes;
    size_t seconds = MaxDemoSeconds;
};

// Records into the demo at `path` (a folder, a demo name, ".dem").
class DemoRecorder {
public:
    DemoRecorder() = default;
    DemoRecorder(const DemoRecorder&) = delete;
    DemoRecorder& operator=(const DemoRecorder&) = delete;
    ~DemoRecorder();  // an unfinished recording is stopped
    // Starts from the current state, on the island of `seed`; missing folders on the way
    // are made. A recording still running is stopped first, and what its Stop would have
    // said is lost: stop it yourself to hear it.
    DemoStatus_t Start(const std::string& path, uint32_t seed);
    // After each step has run, with the input that step used. False once the recording
    // cannot go on: TooLarge() for a step no record can hold, Full() for a step that would
    // begin a second the limits may have no room for, both of which Stop leaves out with
    // everything after them; otherwise a failure, which Stop reports.
    bool Record(const StepInput_t& step);
    bool TooLarge() const { return tooLarge_; }
    bool Full() const { return full_; }
    void SetLimits(const DemoLimits_t& limits) { limits_ = limits; }
    uint32_t Steps() const { return encoder_.Steps(); }
    // Ends the demo between two steps and puts it in place; Path() then says where. After a
    // failure, what the file holds is recovered as RecoverDemo does, and the message says so.
    DemoStatus_t Stop();
    bool Recording() const { return recording_; }
    const std::string& Path() const { return path_; }

private:
    bool Write();
    bool RoomForASecond() const;
    DemoLimits_t limits_;
    size_t written_ = 0;  // bytes in the working file
    DemoEncoder encoder_;
    plat::OwnFile_t file_;
    std::string path_;
    plat::FileStamp_t replaces_;  // what was at path_ as the recording began
    uint32_t checksum_ = 0;       // the state's after the last step recorded
    bool recording_ = false;
    bool tooLarge_ = false;
    bool full_ = false;
    std::string failure_;
};

// ---- Recording in the game -------------------------------------------------------

// The record command: the match from its next step into the demo of that name.
void RecordDemo(const std::string& name);
// After each step of the match the frame loop runs: the recording, if one runs, keeps it.
// A step too large to record ends the demo before it, and the recording goes on in a
// new demo, NAME-2 or the next free number, from the state after it. A demo as long or as
// large as the game can read back ends there, and the recording with it.
void RecordStep(const StepInput_t& input);
// The limits of the recordings the record command starts from now on (tests make them small).
void SetRecordingLimits(const DemoLimits_t& limits);
bool DemoRecording();
// Ends the recording and says in the console how it went.
void StopRecording();
// Shut-down: the recording ends; a failure goes to standard error.
void EndRecording();
// Start-up: the working files that games which ended without finishing them left in the
// demos folder are kept as NAME-recovered demos, each with one console line.
void RecoverDemos();
