// The lines typed at the server's console (its standard input), read by a thread of their
// own so that the step loop never waits for them. Lines are cut at MaxConsoleLineBytes, and
// at most MaxWaitingLines wait; more are dropped.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

constexpr size_t MaxConsoleLineBytes = 1024;
constexpr size_t MaxWaitingLines = 256;

// Starts reading standard input; it reads until its end, for the rest of the program.
void StartConsoleInput();
// The lines that came in since the last call, in order.
std::vector<std::string> TakeConsoleLines();
