#include "demo_match.h"

#include <algorithm>
#include <iterator>

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"

namespace {

constexpr double FrameLengths[] = {0.016, 0.007, 0.033, 0.011, 0.0167, 0.002, 0.05};

}  // namespace

void StartDemoMatch(int players)
{
    MatchSeed = DemoMatchSeed;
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
    if (!clock_.running)
        StartStepClock(clock_, now_);
    const int64_t end = clock_.steps + steps;
    while (clock_.steps < end) {
        Act(frame_++);
        const double left = static_cast<double>(end - clock_.steps) / StepsPerSecond;
        now_ += std::min(FrameLengths[frame_ % std::size(FrameLengths)], left);
        RunDueSteps(clock_, now_);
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

Scores_t CurrentScores()
{
    Scores_t board;
    for (int p = 0; p < PlayerCount; ++p) {
        board.frags.push_back(Players[p].frags);
        board.names.push_back(PlayerNames[p]);
    }
    return board;
}
