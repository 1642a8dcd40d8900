// The match's own values and its step: the random sequence, the time a step covers, the
// per-player update, bots, deaths and the kill feed, and SimulateFrame that runs them in
// order. Nothing here draws, plays or prints; the tables are in Zandor_plr.h and the island
// in Zandor_island.h.
#pragma once
#include <cstdint>
#include <string>

constexpr int KillFeedLines = 4;
constexpr float KillLineLifetime = 8.0f;  // seconds a kill-feed line shows

struct KillFeed_t {
    std::string lines[KillFeedLines];
    float timeLeft[KillFeedLines] = {};
    int32_t count = 0;
};

constexpr float Gravity = 15.0f;
constexpr float LavaFloor = -11.0f;
constexpr float JumpSpeed = 10.0f;

extern float FrameTime;          // seconds of game time the running step covers: StepSeconds
extern KillFeed_t KillFeed;
extern uint32_t MatchSeed;       // what start-up seeded RandomBelow with: the island's seed

// Seeds RandomBelow's generator (start-up seeds it with the time in seconds).
void SeedRandom(uint32_t seed);
// The generator's whole state, 1 .. 2147483646: SeedRandom(RandomState()) carries the
// sequence on unchanged (demos save and restore it).
uint32_t RandomState();
// A pseudo-random integer r mod n with r uniform in 0 .. 2147483647; 0 when n is 0.
int32_t RandomBelow(int32_t n);
// Truncation toward zero, saturated to the int range; NaN gives INT32_MIN.
int32_t Trunc(double v);
// Absolute value, saturated (the absolute value of INT32_MIN is INT32_MAX).
int32_t IntAbs(int32_t v);

// The per-player update, in the order the frame loop runs it.
// Vertical share (gravity, ground, lava, landing, lava floor); returns the ground height G.
float UpdateVertical(int p);
// Horizontal share (turning, walking, smoothing, lava escape, angle limits).
void UpdateHorizontal(int p);
void UpdateBot(int b, float groundHeight);
void KillCreditStep(int p);
// A player reached the lava floor while alive.
void PlayerDeath(int p);
void AddKillMessage(const std::string& text);
void KillFeedPass();
// The kill feed as it stands at program start (tests restore it).
void ResetKillFeed();
// One step of the simulation without drawing: player pass, rocket pass, kill-feed pass;
// what it did is in StepEvents. The frame loop runs it with FrameTime = StepSeconds (see RunStep).
void SimulateFrame();
