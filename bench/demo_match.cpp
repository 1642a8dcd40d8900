/*
 * Builds demos either by playing a match or by assembling their bytes. The scripted match sends
 * each frame's commands and mouse motion to the game, then moves a fake clock on and runs the
 * steps that have come due, handing them to the recorder. Its script depends on nothing but the
 * frame number. The crafted demos simulate nothing: they repeat one encoded second behind a header
 * taken from the current state, so they describe whatever match was started before.
 */
#include "demo_match.h"

#include <algorithm>
#include <iterator>

#include "Zandor_con.h"
#include "Zandor_demofmt.h"
#include "Zandor_gamecmd.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_rec.h"

namespace {

constexpr double FrameLengths[] = {0.016, 0.007, 0.033, 0.011, 0.0167, 0.002, 0.05};

}  // namespace

void StartDemoMatch(int players)
{
    AddGameCommands();
    MatchSeed = DemoMatchSeed;
    // Seeding comes before the heights and spawns are generated, so that the seed decides them.
    SeedRandom(MatchSeed);
    GenerateHeightsAndSpawns();
    CompileTerrainTiles();
    PlayerCount = players;
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p].isBot = p != LocalPlayer;
        if (PlayerNames[p].empty())
            PlayerNames[p] = p == LocalPlayer ? "Player 1" : "Bot " + std::to_string(p);
        Respawn(p);
    }
}

void ScriptedMatch::Play(int steps)
{
    // The clock starts once and carries on across calls, so Play(1) called 3 000 times is one
    // continuous match.
    if (!clock_.running)
        StartStepClock(clock_, now_);
    const int64_t end = clock_.steps + steps;
    while (clock_.steps < end) {
        Act(frame_++);
        // The last frame is cut to the time still owed, which keeps the clock from passing `end`:
        // with one step left at 100 a second, a frame of 0.05 becomes 0.01.
        const double left = static_cast<double>(end - clock_.steps) / StepsPerSecond;
        now_ += std::min(FrameLengths[frame_ % std::size(FrameLengths)], left);
        RunDueSteps(clock_, now_, RecordStep);
    }
}

void ScriptedMatch::Record(const std::string& name, int seconds)
{
    ExecuteCommandLine("record " + name, false);
    Play(seconds * static_cast<int>(StepsPerSecond));
    ExecuteCommandLine("stop", false);
}

void ScriptedMatch::Act(int f)
{
    static const char* const Held[][2] = {
        {"+forward", "-forward"}, {"+moveleft", "-moveleft"}, {"+attack", "-attack"}, {"+back", "-back"},
    };
    // Each key has a turn of 97 frames: at frame 100, 100 / 97 is 1 and 100 % 97 is 3, so
    // +moveleft goes down, and it is released at frame 157.
    const auto& [press, release] = Held[f / 97 % std::size(Held)];
    if (f % 97 == 3)
        ExecuteCommandLine(press, false);
    if (f % 97 == 60)
        ExecuteCommandLine(release, false);
    if (f % 41 == 0)
        ExecuteCommandLine("jump", false);
    if (f % 53 == 9)
        ExecuteCommandLine("+attack;-attack", false);  // a tap, or a respawn
    if (f % 400 < 150)
        AddMouseMotion(f % 7 - 3, f % 5 - 2);
    if (f == 700)
        ExecuteCommandLine("name Zed", false);
    if (f == 900)
        ExecuteCommandLine("cl_forwardspeed 500;cl_sidespeed 420", false);
    if (f % 1000 == 450)
        ExecuteCommandLine("kill", false);
}

namespace {

void PutLittle(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// `seconds` copies of the second whose step records are `records`, of a whole second's steps.
std::string RepeatedDemo(size_t seconds, const std::string& records)
{
    DemoEncoder encoder;
    encoder.Begin(MatchSeed, WorldChecksum(), TakeDemoState());
    std::string bytes = encoder.Take();
    // Length, its complement, CRC and state checksum put 12 bytes around the records, so a
    // one-byte record gives the 13 of IdleSecondBytes. The length has two bytes, so the records
    // must stay below 65 536.
    std::string second;
    PutLittle(second, static_cast<uint32_t>(records.size()), 2);
    PutLittle(second, static_cast<uint32_t>(~records.size()), 2);
    second += records;
    PutLittle(second, Crc32(second), 4);
    PutLittle(second, SimulationChecksum(), 4);
    bytes.reserve(bytes.size() + seconds * second.size() + 12);
    for (size_t s = 0; s < seconds; ++s)
        bytes += second;
    // A zero length with its complement takes the place of another second, followed by the total
    // of steps and a CRC.
    std::string end;
    PutLittle(end, 0, 2);
    PutLittle(end, 0xFFFF, 2);
    PutLittle(end, static_cast<uint32_t>(seconds * DemoStepsPerSecond), 4);
    PutLittle(end, Crc32(end), 4);
    return bytes + end;
}

}  // namespace

std::string IdleDemo(size_t seconds)
{
    return RepeatedDemo(seconds, std::string(1, static_cast<char>(0x80 + DemoStepsPerSecond)));
}

std::string BusyDemo(size_t seconds)
{
    constexpr char ActionsAndCommands = 4 | 32, Kill = 1;
    // One step takes 1 + 1 + 255 + 1 + 250 = 508 bytes, so 100 steps make 50 800, which still fits
    // the two-byte length.
    std::string step(1, ActionsAndCommands);
    step += static_cast<char>(MaxStepActions);
    step += std::string(MaxStepActions, Kill);
    step += static_cast<char>(MaxDemoCommand);
    step += "name " + std::string(MaxDemoCommand - 5, 'x');
    std::string records;
    for (int n = 0; n < DemoStepsPerSecond; ++n)
        records += step;
    return RepeatedDemo(seconds, records);
}

size_t IdleSecondsIn(size_t size)
{
    // An IdleDemo of no seconds is the header and end alone; `size` must be at least that, as the
    // subtraction is unsigned. The division rounds down.
    return (size - IdleDemo(0).size()) / IdleSecondBytes;
}

Scores_t CurrentScores()
{
    Scores_t board;
    for (int p = 0; p < PlayerCount; ++p) {
        board.frags.push_back(Players[p].frags);
        board.names.push_back(PlayerNames[p]);
    }
    return board;
}
