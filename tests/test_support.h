// Helpers shared by the test programs.
#pragma once
#include <string>

// The build folder, where the executable and its Data live.
std::string BuildDir();
// Puts every game table, setting and the console back to its state before start-up.
void ResetGameState();
