// A real fight to draw: a seeded map and match of the local player and 15 bots, run ahead
// until the bots have spread and rockets and blasts are about, then on frame by frame.
// Shared by the render benchmarks and the test that checks it is a fight.
#pragma once
#include <cstdint>

constexpr uint32_t FightSeed = 2024;

constexpr int FightWarmUpFrames = 1000;  // ten seconds of play
constexpr int FightFrames = 300;         // frames drawn before the fight starts over
constexpr int BusyBlasts = 30;

// The same map and match every time: seeds, generates the height field, spawns everyone
// with the local player facing the middle, and simulates the warm-up frames.
void StartFight();
#include <string>

// A shown 800 x 600 window with the game's OpenGL set-up over DataDir, the font loaded and
// the roster's models lent to every bot slot (it may hold fewer than 15 bots). Empty when
// it is ready, otherwise why not.
std::string OpenFightWindow(const char* caption);
// BusyBlasts blasts of every age on the ground ahead of the local player, added to the
// rockets in flight.
void AddBlastsAhead();
