// Helpers shared by the test programs.
#pragma once
#include <string>

// The build folder, where the executable and its Data live.
std::string BuildDir();
// Puts every game table, setting, binding, the console and what the config was read as
// back to their state before start-up.
void ResetGameState();
// The config folder every test program uses instead of the player's: a fresh temporary
// folder of its own, set in QUORVEL_CONFIG_DIR before any test runs (children inherit it).
// Every test starts with it empty and with ResetGameState done, so that nothing one test
// typed, saved or left running reaches the next one in the same program.
std::string TestConfigFolder();
// What every test of a test program begins with (tests/fresh_start.cpp): no demo running, the
// config folder empty, ResetGameState done.
void StartTestAfresh();
