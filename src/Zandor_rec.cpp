// Recording demos into files of this game's own, putting them in place, and recovering
// what a crash left.
#include "Zandor_rec.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_main.h"
#include "Zandor_netgame.h"

namespace {

constexpr std::string_view DemoExtension = ".dem";
constexpr std::string_view WorkExtension = ".part";

// A demo's file: its folder, with the final separator, and its name.
struct DemoPlace_t {
    std::string folder, name;
};

DemoPlace_t PlaceOf(const std::string& path)
{
    // Without a separator find_last_of gives npos, and adding one wraps it to 0: no folder, all
    // name. "demos/run.dem" gives "demos/" and "run".
    const size_t cut = path.find_last_of("/\\") + 1;
    const size_t end = path.ends_with(DemoExtension) ? path.size() - DemoExtension.size() : path.size();
    return {path.substr(0, cut), path.substr(cut, end - cut)};
}

// A name with a suffix, cut short first where the two would be too long for a demo name.
std::string WithSuffix(const std::string& name, const std::string& suffix)
{
    // The min keeps the subtraction from wrapping below zero when the suffix alone is longer than
    // a demo name may be.
    return name.substr(0, MaxDemoName - std::min(suffix.size(), MaxDemoName)) + suffix;
}

// "-2", ".2": written out a piece at a time, which g++ 12 does not take for an overlapping copy.
std::string Number(char mark, int n)
{
    std::string number(1, mark);
    number += std::to_string(n);
    return number;
}

std::string Numbered(const std::string& name, int n)
{
    return n == 1 ? name : WithSuffix(name, Number('-', n));
}

// For the demo run, n = 1 gives "run.dem.part" and n = 2 gives "run.dem.2.part". DemoOfWorkFile
// undoes this, so the two must change together.
std::string WorkPath(const DemoPlace_t& place, int n)
{
    std::string path = place.folder + place.name + std::string(DemoExtension);
    if (n > 1)
        path += Number('.', n);
    return path + std::string(WorkExtension);
}

// The demo a working file belongs to, NAME for NAME.dem.part or NAME.dem.N.part; empty
// for any other file.
std::string DemoOfWorkFile(std::string file)
{
    if (!file.ends_with(WorkExtension))
        return {};
    file.resize(file.size() - WorkExtension.size());
    const size_t dot = file.rfind('.');
    // Only a dot followed by nothing but digits is cut off: "run.dem.2" becomes "run.dem", while
    // "run.dem" stays as it is for the extension test below.
    if (dot != std::string::npos && dot + 1 < file.size() &&
        file.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        file.resize(dot);
    if (!file.ends_with(DemoExtension))
        return {};
    file.resize(file.size() - DemoExtension.size());
    return IsDemoName(file) ? file : std::string();
}

std::string Seconds(uint32_t steps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", steps / StepsPerSecond);
    return text;
}

DemoStatus_t Unwritable(const std::string& path, const std::string& reason)
{
    return {DemoFault::Unwritable, "Demo " + path + ": " + reason};
}

// Puts the file in place as the first of base, base-2 ... it may take, replacing base
// only when mayReplace. The name it took; empty, with the reason in error, when none.
std::string PlaceNumbered(plat::OwnFile_t& file, const std::string& folder, const std::string& base,
                          bool mayReplace, std::string& error)
{
    for (int n = 1; n <= MaxDemoNumber; ++n) {
        const std::string name = Numbered(base, n);
        // Only a taken name leads on to the next number; any other failure ends the search with
        // its reason in error. Numbers above 1 never replace a demo.
        switch (plat::PlaceOwnFile(file, folder + name + std::string(DemoExtension), n == 1 && mayReplace, error)) {
        case plat::OwnResult::Done:
            return name;
        case plat::OwnResult::Taken:
            break;
        case plat::OwnResult::Failed:
            return {};
        }
    }
    error = "every name up to " + Numbered(base, MaxDemoNumber) + " is taken";
    return {};
}

}  // namespace

RecoveredDemo_t RecoverDemo(const std::string& partPath)
{
    RecoveredDemo_t result;
    const size_t cut = partPath.find_last_of("/\\") + 1;
    const std::string name = DemoOfWorkFile(partPath.substr(cut));
    plat::OwnFile_t file;
    std::string error, bytes;
    if (name.empty())
        return result;
    const plat::ClaimResult claim = plat::ClaimFile(partPath, file, error);
    // A file that is gone or held by another game is passed over without a line, so a recording
    // still running elsewhere is left alone.
    if (claim == plat::ClaimResult::Missing || claim == plat::ClaimResult::Taken)
        return result;
    result.claimed = true;
    const std::string shown = "Demo " + partPath + ": ";
    DemoPart_t part;
    // Each branch does one more step and is reached only if those before it succeeded, so the file
    // takes a demo's name only after it has been read, checked and, where needed, repaired.
    if (claim == plat::ClaimResult::Failed)
        result.line = shown + "cannot be read (" + error + ")";
    else if (!plat::ReadOwnFile(file, MaxDemoBytes, bytes, error))
        result.line = shown + (error.empty() ? "larger than 64 MB" : "cannot be read (" + error + ")") + ", left as it is";
    else if (!WholePartOfDemo(std::move(bytes), part))
        result.line = shown + "not a demo this game can recover, left as it is";
    else if (!part.whole && !(plat::CutOwnFile(file, part.length, error) &&
                              plat::AppendOwnFile(file, DemoEnd(part.steps), error)))
        result.line = shown + "cannot be repaired (" + error + ")";
    else if (result.kept = PlaceNumbered(file, partPath.substr(0, cut), WithSuffix(name, "-recovered"), false, error);
             result.kept.empty())
        result.line = shown + "cannot be kept (" + error + ")";
    else {
        result.steps = part.steps;
        result.line = "Demo " + name + " was cut short: " + Seconds(part.steps) + " seconds kept as " + result.kept;
    }
    plat::CloseOwnFile(file);
    return result;
}

DemoRecorder::~DemoRecorder()
{
    Stop();
}

DemoStatus_t DemoRecorder::Start(const std::string& path, uint32_t seed)
{
    // The file, encoder and flags are used again below, so a running recording has to be finished
    // first.
    Stop();
    path_ = path;
    failure_.clear();
    tooLarge_ = full_ = false;
    written_ = 0;
    const DemoPlace_t place = PlaceOf(path);
    std::string error;
    // An empty folder, or a lone "/", needs no making. Otherwise the final separator is dropped
    // before the call.
    if (place.folder.size() > 1 && !plat::MakeConfigFolder(place.folder.substr(0, place.folder.size() - 1), error))
        return Unwritable(path, error);
    // Remembers what stood at the path now, so that Stop can tell it from a demo put there during
    // the recording.
    replaces_ = plat::StampOf(path);
    // Starting as Taken lets the loop run at least once; it then ends at the first file created or
    // at the first real failure.
    plat::OwnResult created = plat::OwnResult::Taken;
    for (int n = 1; n <= MaxDemoNumber && created == plat::OwnResult::Taken; ++n)
        created = plat::CreateOwnFile(WorkPath(place, n), file_, error);
    if (created == plat::OwnResult::Taken)
        error = "every working file up to " + WorkPath(place, MaxDemoNumber) + " is taken";
    if (created != plat::OwnResult::Done)
        return Unwritable(path, "cannot be written (" + error + ")");
    encoder_.Begin(seed, WorldChecksum(), TakeDemoState());
    // A recording stopped before its first step ends with the checksum of the starting state.
    checksum_ = SimulationChecksum();
    if (!Write()) {
        // Nothing has been recorded yet, so the working file is removed and not left for recovery.
        // recording_ is still false, and a later Stop does nothing.
        plat::RemoveOwnFile(file_);
        return Unwritable(path, failure_);
    }
    recording_ = true;
    return {};
}

bool DemoRecorder::Record(const StepInput_t& step)
{
    if (!recording_ || tooLarge_ || full_ || !failure_.empty())
        return false;
    // Asked only where a second begins, step 0 included: room for the largest possible second and
    // the demo's end is secured then, so the steps within that second need no test.
    if (encoder_.Steps() % DemoStepsPerSecond == 0 && !RoomForASecond()) {
        full_ = true;
        return false;
    }
    const uint32_t checksum = SimulationChecksum();
    // A refused step leaves checksum_ at the state after the last step kept, which is what Stop
    // writes into the demo's end.
    if (!encoder_.Step(step, checksum)) {
        tooLarge_ = true;
        return false;
    }
    // Kept for a step too large that may come next: it has acted by the time it is seen.
    checksum_ = checksum;
    return Write();
}

DemoStatus_t DemoRecorder::Stop()
{
    if (!recording_)
        return {};
    recording_ = false;
    if (failure_.empty()) {
        encoder_.End(checksum_);
        const DemoPlace_t place = PlaceOf(path_);
        // Where no demo stood at the start, nothing may be replaced: one that has appeared since
        // keeps its name, and this recording takes the next free number.
        const bool mayReplace = replaces_.exists && plat::StampOf(path_) == replaces_;
        std::string name, error;
        // A failed Write has already set failure_ and skips the placing, so the test below covers
        // both kinds of failure.
        if (Write() && (name = PlaceNumbered(file_, place.folder, place.name, mayReplace, error)).empty())
            failure_ = "cannot be put in place (" + error + ")";
        if (failure_.empty()) {
            // The demo may have landed under a numbered name; Path() gives the real one from here
            // on.
            path_ = place.folder + name + std::string(DemoExtension);
            return {};
        }
    }
    const std::string part = file_.path;
    // Let go before RecoverDemo, which claims the file again by its path; the path was copied
    // above for that.
    plat::CloseOwnFile(file_);
    const RecoveredDemo_t recovered = RecoverDemo(part);
    if (!recovered.kept.empty())
        return Unwritable(path_, failure_ + "; " + Seconds(recovered.steps) + " seconds kept as " + recovered.kept);
    return Unwritable(path_, failure_ + "; what was recorded stays in " + part);
}

// Room for one more second of the largest kind, and the demo's end after it: what Stop
// writes, whatever the second's steps turn out to be.
bool DemoRecorder::RoomForASecond() const
{
    const size_t largestSecond = 2 + 2 + MaxSecondBytes + 4 + 4;
    // The division counts whole seconds already recorded: with a limit of 3, the second that would
    // begin after three full ones is refused. DemoEnd(0) serves only for its length.
    return encoder_.Steps() / DemoStepsPerSecond < limits_.seconds &&
           written_ + largestSecond + DemoEnd(0).size() <= limits_.bytes;
}

bool DemoRecorder::Write()
{
    const std::string bytes = encoder_.Take();
    std::string error;
    // The encoder has nothing to hand over until a second is whole, so most steps write nothing
    // and still succeed.
    if (bytes.empty())
        return true;
    if (plat::AppendOwnFile(file_, bytes, error)) {
        written_ += bytes.size();
        return true;
    }
    failure_ = "cannot be written (" + error + ")";
    return false;
}

// ---- Recording in the game -------------------------------------------------------

namespace {

DemoRecorder Recording;
std::string RecordingBase;  // the name record was given
std::string RecordingName;  // the demo recording now: RecordingBase, or a continuation of it

void StartRecording(const std::string& name)
{
    const DemoStatus_t status = Recording.Start(DemoPath(name), MatchSeed);
    RecordingName = name;
    ConsolePrint(status.Ok() ? "Recording demo " + name : status.message, true);
}

// The first of NAME-2, NAME-3 ... that no demo has.
std::string NextFreeName(const std::string& name)
{
    int n = 2;
    while (n < MaxDemoNumber && plat::StampOf(DemoPath(Numbered(name, n))).exists)
        ++n;
    return Numbered(name, n);
}

// Call it after a successful Stop: only then does Path() name the place the demo really took.
std::string RecordedLine(uint32_t steps)
{
    const std::string placed = PlaceOf(Recording.Path()).name;
    std::string line = "Demo " + placed + " recorded: " + Seconds(steps) + " seconds";
    if (placed != RecordingName)
        line += " (" + RecordingName + " is another game's)";
    return line;
}

}  // namespace

// A demo keeps the single-player match, step by step; a network game's match is the server's.
void RecordDemo(const std::string& name)
{
    if (NetPlaying()) {
        ConsolePrint("A demo records the single-player match: disconnect first", true);
        return;
    }
    if (PathOfDemo(name, "RECORD [DEMO NAME]").empty())
        return;
    // Stopped here and not left to Start, which would throw away the message on how the old
    // recording went. An unusable name has returned above and leaves the old recording running.
    if (Recording.Recording())
        StopRecording();
    ForgetListedInput();
    RecordingBase = name;
    StartRecording(name);
}

void RecordStep(const StepInput_t& input)
{
    if (!Recording.Recording() || Recording.Record(input))
        return;
    const bool goesOn = Recording.TooLarge();
    if (Recording.Full())
        ConsolePrint("Demo " + RecordingName + " has reached the most a demo may hold (" +
                         std::to_string(MaxDemoSeconds / 3600) + " hours or " + std::to_string(MaxDemoBytes >> 20) +
                         " MB): the recording stops",
                     false);
    // A write failure also comes this way: the console shows Stop's message, and no new demo is
    // begun.
    StopRecording();
    if (!goesOn)
        return;
    ConsolePrint("A step of over " + std::to_string(MaxStepActions) +
                     " actions or command characters: the recording goes on in a new demo",
                 true);
    // Numbered from the name first given, not from the current continuation, so run-2 is followed
    // by run-3 and not by run-2-2. The step that was too large has already acted and is part of
    // the new demo's starting state.
    StartRecording(NextFreeName(RecordingBase));
}

void SetRecordingLimits(const DemoLimits_t& limits)
{
    Recording.SetLimits(limits);
}

bool DemoRecording()
{
    return Recording.Recording();
}

void StopRecording()
{
    const uint32_t steps = Recording.Steps();
    const DemoStatus_t status = Recording.Stop();
    ConsolePrint(status.Ok() ? RecordedLine(steps) : status.message, true);
}

void EndRecording()
{
    if (!Recording.Recording())
        return;
    const uint32_t steps = Recording.Steps();
    const DemoStatus_t status = Recording.Stop();
    // At shut-down a success stays silent unless the demo had to take another name than the one
    // announced.
    if (!status.Ok())
        std::fprintf(stderr, "%s\n", status.message.c_str());
    else if (PlaceOf(Recording.Path()).name != RecordingName)
        std::fprintf(stderr, "%s\n", RecordedLine(steps).c_str());
}

void RecoverDemos()
{
    namespace fs = std::filesystem;
    const std::string folder = ConfigFolder();
    if (folder.empty())
        return;
    // The paths are gathered before any is recovered, because recovery renames files in the folder
    // being read. Sorting gives a fixed order, which directory iteration does not promise.
    std::vector<std::string> parts;
    std::error_code error;
    // A missing demos folder sets error, and the loop ends without a word.
    for (fs::directory_iterator entry(folder + "demos", error), end; !error && entry != end; entry.increment(error))
        if (!DemoOfWorkFile(entry->path().filename().string()).empty())
            parts.push_back(entry->path().string());
    std::sort(parts.begin(), parts.end());
    for (const std::string& part : parts)
        if (const RecoveredDemo_t recovered = RecoverDemo(part); recovered.claimed)
            ConsolePrint(recovered.line, true);
}
