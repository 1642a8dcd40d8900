// Helpers shared by the test programs.
#pragma once
#include <string>

// The build folder, where the executable and its Data live.
std::string BuildDir();
// Puts every game table, setting and the console back to its state before start-up.
void ResetGameState();
// The config folder every test program uses instead of the player's: a fresh temporary
// folder of its own, set in QUORVEL_CONFIG_DIR before any test runs (children inherit it).
std::string TestConfigFolder();
