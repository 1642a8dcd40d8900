// Writes the demo target's seeds into the folder given: demos of the fuzz game's island,
// each once as it is (first byte 0) and once to have its checks mended (first byte 1).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "Zandor_demofmt.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "fuzz_game.h"

namespace {

// The steps are only encoded, never simulated, so the demo starts and ends on the state the game
// had when this was called. Whatever a seed should contain must be set up beforehand.
std::string Demo(const std::function<void(DemoEncoder&)>& steps)
{
    DemoEncoder encoder;
    encoder.Begin(FuzzIslandSeed, WorldChecksum(), TakeDemoState());
    steps(encoder);
    encoder.End(SimulationChecksum());
    return encoder.Take();
}

void Write(const std::filesystem::path& folder, const std::string& name, const std::string& demo)
{
    // The mode byte is the one the demo target takes off the front, so "walk" is parsed as written
    // and "walk-mended" goes through MendChecks first.
    for (char mode : {'\0', '\1'}) {
        std::ofstream file(folder / (name + (mode ? "-mended" : "")), std::ios::binary);
        file << mode << demo;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "demo";
    std::filesystem::create_directories(folder);
    // Must come before any reset, which restores the bindings saved here and respawns players on
    // the island made here.
    InitFuzzGame();

    ResetFuzzGame();
    Write(folder, "empty", Demo([](DemoEncoder&) {}));
    Write(folder, "walk", Demo([](DemoEncoder& e) {
              // Forward is held for steps 0 to 119, then left with attack. Attack is tapped at
              // steps 3, 73, 143 and 213, a jump falls at 5, 65, 125 and 185, and the turn cycles
              // through 0, 0.21 and 0.42.
              for (int n = 0; n < 230; ++n) {
                  StepInput_t step;
                  step.held = n < 120 ? ButtonMoveForward : ButtonMoveLeft | ButtonAttack;
                  step.tapped = n % 70 == 3 ? ButtonAttack : 0;
                  if (n % 60 == 5)
                      step.actions.push_back(LocalAction::Jump);
                  step.yawTurn = n % 3 * 0.21f;
                  e.Step(step, SimulationChecksum());
              }
          }));
    Write(folder, "edges", Demo([](DemoEncoder& e) {
              using enum LocalAction;
              constexpr uint8_t all = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack | ButtonAttack;
              // Negative zero and the smallest denormal are floats that a careless encoding would
              // not bring back bit for bit.
              e.Step({all, all, -0.0f, std::numeric_limits<float>::denorm_min(), {Jump, Kill, Respawn}, "name Zed"}, SimulationChecksum());
              e.Step({0, 0, 1e30f, -90, {Kill}, "cl_forwardspeed 1000;cl_sidespeed 1"}, SimulationChecksum());
              for (int n = 0; n < 140; ++n)
                  e.Step({}, SimulationChecksum());
              // The fullest step: MaxStepActions actions and a command of exactly MaxDemoCommand
              // characters, five of them "name ".
              e.Step({0, 0, 0, 0, std::vector<LocalAction>(MaxStepActions, Respawn),
                      "name " + std::string(MaxDemoCommand - 5, 'x')}, SimulationChecksum());
          }));

    ResetFuzzGame();
    // With three players the owners run 0, 1, 2, 0, 1, and the headings are 72 degrees apart.
    for (int r = 0; r < 5; ++r)
        FireRocket(64, 64, 10, -30, r * 72.0f, r % PlayerCount);
    ExplodeRocket(0);
    // One message more than the feed has lines, so the last one arrives when it is already full.
    for (int k = 0; k < KillFeedLines + 1; ++k)
        AddKillMessage("Ashby was killed by Brisk");
    Players[1].frags = -3;
    // Has to be below PlayerCount, or the target's CheckTables would report the seed itself.
    Players[2].lastAttacker = 1;
    Players[2].hitTimer = 10;
    Write(folder, "rockets", Demo([](DemoEncoder& e) {
              for (int n = 0; n < 100; ++n)
                  e.Step({ButtonAttack, 0, 0, 0.5f, {}, {}}, SimulationChecksum());
          }));
    return 0;
}
