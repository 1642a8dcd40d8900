// Demos in the game: the console's playdemo, stop and timedemo, the demo being read over the
// frames, and the player's own game put aside while one plays.
#include "Zandor_demo.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demoplay.h"
#include "Zandor_demoread.h"
#include "Zandor_dx.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_netgame.h"
#include "Zandor_rec.h"
#include "Zandor_step.h"
#include "application.h"

namespace {

// The player's own match, put aside while a demo plays.
struct SavedGame_t {
    DemoState_t state;
    std::vector<float> heights;
    std::vector<SpawnPoint> spawns;
};

struct Playing_t {
    bool active = false;
    DemoPace pace = DemoPace::Recorded;
    std::string name;
    DemoPlayback playback;
    SavedGame_t saved;
    StepClock_t clock;
    double start = 0, lastFrame = 0;
    std::vector<double> frameTimes;
    std::string progress;  // the timedemo's progress line as last shown; empty before it shows
    double progressShown = 0;
};

// A timedemo's progress line changes at most this often, so that redrawing the console
// costs its frames next to nothing.
constexpr double ProgressInterval = 0.25;
constexpr size_t ProgressDots = 40;

Playing_t Playing;

// A demo being read for playdemo or timedemo, a slice a frame, while the game goes on.
struct Reading_t {
    bool active = false;
    DemoPace pace = DemoPace::Recorded;
    std::string name;
    DemoReader reader;
};

Reading_t Reading;
// What reading may take of a frame, besides the last part it checks.
constexpr double ReadSliceSeconds = 0.02;

bool IsDeviceName(std::string_view name)
{
    const std::string lower = AnsiLower(name);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul")
        return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

// The island made from HeightField as it now is, in every list a frame may draw from.
void CompileIsland()
{
    CompileTerrainTiles();
    if (!ViewCulling)
        CompileTerrainList();
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "Timedemo ....... 35%": a dot for every 2.5 % of the demo's steps played.
std::string ProgressLine()
{
    const uint64_t played = Playing.playback.StepsPlayed(), total = std::max(Playing.playback.Steps(), 1u);
    return "Timedemo " + std::string(ProgressDots * played / total, '.') + " " + std::to_string(100 * played / total) +
           "%";
}

// The line is rewritten in place while it is the console's newest; after other output, a new one starts.
void ShowProgress(double now)
{
    if (now - Playing.progressShown < ProgressInterval)
        return;
    Playing.progressShown = now;
    const std::string line = ProgressLine();
    if (Playing.progress.empty() || !ConsoleRewriteNewest(Playing.progress, line))
        ConsolePrint(line, true);
    Playing.progress = line;
}

// The result always comes, even for a demo without a step or a clock that did not move.
void PrintTimes()
{
    if (!Playing.progress.empty())
        ConsoleRewriteNewest(Playing.progress, ProgressLine());
    std::vector<double> times = Playing.frameTimes;
    const size_t n = times.size();
    if (n == 0) {
        ConsolePrint(Playing.playback.Steps() == 0 ? "0 frames: demo " + Playing.name + " holds no steps" : "0 frames",
                     true);
        return;
    }
    const double seconds = Playing.lastFrame - Playing.start;
    std::string figures = std::to_string(n) + (n == 1 ? " frame, " : " frames, ") + Fixed(seconds, 2) + " seconds";
    if (seconds > 0)
        figures += ", " + Fixed(static_cast<double>(n) / seconds, 1) + " frames per second";
    std::sort(times.begin(), times.end());
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    ConsolePrint(figures, false);
    ConsolePrint("frame times: median " + Fixed(median * 1000, 2) + " ms, worst " + Fixed(times.back() * 1000, 2) +
                     " ms",
                 true);
}

// The player's own game back as it was, its clock started afresh so that the time the
// demo took is not caught up.
void EndPlayback(const DemoStatus_t& status)
{
    if (!Playing.active)
        return;
    Playing.active = false;
    if (!status.Ok())
        ConsolePrint(status.message, true);
    else if (Playing.pace == DemoPace::Timed)
        PrintTimes();
    else
        ConsolePrint("Demo " + Playing.name + " played", true);
    std::copy(Playing.saved.heights.begin(), Playing.saved.heights.end(), HeightField);
    std::copy(Playing.saved.spawns.begin(), Playing.saved.spawns.end(), SpawnPoints);
    PutInPlay(Playing.saved.state);
    Playing.saved = SavedGame_t{};
    Playing.frameTimes.clear();
    Playing.progress.clear();
    ClearStepInput();
    CompileIsland();
    if (frmMain && frmMain->StepClock.running)
        StartStepClock(frmMain->StepClock, plat::AppClockSeconds());
}

// The demo read takes the place of the player's game, or of the demo playing.
void StartPlayback(DemoFile_t demo, const std::string& name, DemoPace pace)
{
    if (DemoRecording())
        StopRecording();
    EndPlayback({});
    SavedGame_t saved{TakeDemoState(), {std::begin(HeightField), std::end(HeightField)},
                      {std::begin(SpawnPoints), std::end(SpawnPoints)}};
    const DemoStatus_t status = Playing.playback.Start(std::move(demo));
    if (!status.Ok()) {
        ConsolePrint(status.message, true);
        return;
    }
    Playing.active = true;
    Playing.pace = pace;
    Playing.name = name;
    Playing.saved = std::move(saved);
    Playing.frameTimes.clear();
    ClearStepInput();
    CompileIsland();
    StartStepClock(Playing.clock, plat::AppClockSeconds());
}

// A demo being read is not played; true when there was one.
bool DropReading()
{
    const bool reading = Reading.active;
    if (reading)
        ConsolePrint("Demo " + Reading.name + " not played", true);
    Reading = Reading_t{};
    return reading;
}

}  // namespace

bool IsDemoName(std::string_view name)
{
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    return !name.empty() && name.size() <= MaxDemoName && std::all_of(name.begin(), name.end(), allowed) &&
           !IsDeviceName(name);
}

std::string PathOfDemo(const std::string& name, const char* usage)
{
    std::string path;
    if (name.empty())
        ConsolePrint(usage, true);
    else if (!IsDemoName(name))
        ConsolePrint("A demo name is up to 64 letters, digits, - and _", true);
    else if (path = DemoPath(name); path.empty())
        ConsolePrint("No config folder for demos (set QUORVEL_CONFIG_DIR)", true);
    return path;
}

std::string DemoPath(const std::string& name)
{
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + plat::NativePath("demos/" + name + ".dem");
}

void StopDemo()
{
    const bool reading = DropReading();
    if (Playing.active)
        EndPlayback({});
    else if (DemoRecording())
        StopRecording();
    else if (!reading)
        ConsolePrint("No demo is recording or playing", true);
}

void PlayDemo(const std::string& name, DemoPace pace)
{
    if (NetPlaying()) {
        ConsolePrint("A demo cannot play during a network game: disconnect first", true);
        return;
    }
    const std::string path = PathOfDemo(name, pace == DemoPace::Timed ? "TIMEDEMO [DEMO NAME]" : "PLAYDEMO [DEMO NAME]");
    if (path.empty())
        return;
    if (DemoRecording())
        StopRecording();
    Reading = Reading_t{};
    const DemoStatus_t status = Reading.reader.Open(path);
    if (!status.Ok()) {
        ConsolePrint(status.message, true);
        return;
    }
    Reading.active = true;
    Reading.pace = pace;
    Reading.name = name;
    ReadDemoSlice();
    if (Reading.active)
        ConsolePrint("Reading demo " + name, true);
}

void EndDemosForSession()
{
    DropReading();
    if (DemoRecording())
        StopRecording();
}

void ReadDemoSlice()
{
    if (!Reading.active || !Reading.reader.Continue(ReadSliceSeconds, plat::AppClockSeconds))
        return;
    Reading.active = false;
    if (Reading.reader.Status().Ok())
        StartPlayback(std::move(Reading.reader.Demo()), Reading.name, Reading.pace);
    else
        ConsolePrint(Reading.reader.Status().message, true);
    Reading = Reading_t{};
}

bool DemoPlaying()
{
    return Playing.active;
}

const DemoState_t* GameAside()
{
    return Playing.active ? &Playing.saved.state : nullptr;
}

bool DemoTimed()
{
    return Playing.active && Playing.pace == DemoPace::Timed;
}

void PlayDemoSteps(double now)
{
    if (!Playing.active)
        return;
    const bool timed = Playing.pace == DemoPace::Timed;
    if (timed && Playing.playback.StepsPlayed() > 0)
        Playing.frameTimes.push_back(now - Playing.lastFrame);
    else if (timed)
        Playing.start = Playing.progressShown = now;
    Playing.lastFrame = now;
    const int due = timed ? 1 : StepsDue(Playing.clock, now);
    StepInput_t input;
    for (int i = 0; i < due; ++i) {
        if (!Playing.playback.NextStep(input)) {
            EndPlayback({});
            return;
        }
        ReplayStep(input);
        PlayMatchEvents(TakeStepEvents());
        const DemoStatus_t status = Playing.playback.StepDone();
        if (!status.Ok()) {
            EndPlayback(status);
            return;
        }
    }
    if (timed)
        ShowProgress(now);
}

void EndDemos()
{
    EndRecording();
    Reading = Reading_t{};
    EndPlayback({});
}
