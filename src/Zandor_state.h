// The state of the match as bytes: everything the simulation reads or writes but the
// island, in the order a demo stores it, with the limits its steps keep each number in.
// Its CRC is the checksum that tells two runs of a match apart.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_plr.h"
#include "Zandor_sim.h"
#include "Zandor_stepinput.h"

// Everything the simulation reads or writes, apart from the island and FrameTime.
struct DemoState_t {
    uint32_t randomState = 1;
    std::vector<PlayerSlot> players;  // PlayerCount slots
    std::vector<std::string> names;   // their PlayerNames
    std::vector<Rocket> rockets;      // RocketCount records
    uint32_t nextRocketSerial = 0;
    KillFeed_t killFeed;
};
DemoState_t TakeDemoState();
// The tables as the state holds them; the settings are the caller's.
void ApplyDemoState(const DemoState_t& state);
// CRC-32 of the state as a demo stores it; the same state gives the same value on every run.
uint32_t SimulationChecksum();
// CRC-32 of HeightField and SpawnPoints.
uint32_t WorldChecksum();
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// What the game's own steps can leave in a state, with room to spare: a header beyond
// these limits was not written by the game. A step's timers end at most one step below 0;
// bots aim up to 5 degrees below straight down and turn outwards to -55 degrees before
// their next update wraps the yaw.
inline constexpr float PositionLimit = 16 * HorizontalLimit;  // no push has sent a player this far
inline constexpr float SpeedLimit = 100000;                  // every rocket's blast at once, many times over
inline constexpr float TurnRateLimit = 1e8f;                 // degrees a second: a screen's width of mouse in a step

template <typename Record>
struct Field_t {
    float Record::*field;
    float lowest, highest;
};

// The fields of a player slot and of a rocket, in the order a demo stores them.
inline constexpr Field_t<PlayerSlot> SlotFloats[] = {
    {&PlayerSlot::hitTimer, -StepSeconds, KillCreditTime},
    {&PlayerSlot::x, -PositionLimit, PositionLimit},
    {&PlayerSlot::y, -PositionLimit, PositionLimit},
    {&PlayerSlot::z, LavaFloor, PositionLimit},
    {&PlayerSlot::pitch, -180, 180},
    {&PlayerSlot::yaw, -360, 360},
    {&PlayerSlot::velX, -SpeedLimit, SpeedLimit},
    {&PlayerSlot::velY, -SpeedLimit, SpeedLimit},
    {&PlayerSlot::velZ, -SpeedLimit, SpeedLimit},
    {&PlayerSlot::pitchRate, -TurnRateLimit, TurnRateLimit},
    {&PlayerSlot::yawRate, -TurnRateLimit, TurnRateLimit},
    {&PlayerSlot::fireCooldown, -StepSeconds, FireInterval},
    {&PlayerSlot::forwardSpeed, LowestWalkSpeed, HighestWalkSpeed},
    {&PlayerSlot::sideSpeed, LowestWalkSpeed, HighestWalkSpeed},
};
inline constexpr bool PlayerSlot::*SlotFlags[] = {
    &PlayerSlot::moveLeft, &PlayerSlot::moveRight, &PlayerSlot::moveForward,
    &PlayerSlot::moveBack, &PlayerSlot::inLava,    &PlayerSlot::onGround,
    &PlayerSlot::dead,     &PlayerSlot::isBot,     &PlayerSlot::attack,
};
// A rocket starts where its shooter stands and flies at most a step beyond where it explodes.
inline constexpr float RocketReach = PositionLimit + 4;
inline constexpr Field_t<Rocket> RocketFloats[] = {
    {&Rocket::dirX, -1, 1},
    {&Rocket::dirY, -1, 1},
    {&Rocket::dirZ, -1, 1},
    {&Rocket::x, -RocketReach, RocketReach},
    {&Rocket::y, -RocketReach, RocketReach},
    {&Rocket::z, LavaFloor - 2, RocketReach},
    {&Rocket::blastAge, 0, BlastEndAge},
};
// frags and lastAttacker besides the tables' fields.
static_assert(sizeof(PlayerSlot) == 4 * std::size(SlotFloats) + 8 + std::size(SlotFlags) + 3 &&
                  sizeof(Rocket) == 4 * std::size(RocketFloats) + 8,
              "a new field of PlayerSlot or Rocket must join the tables, or demos neither keep nor check it");

// Little-endian numbers, floats as their 32-bit patterns, texts as a u32 length and the bytes.
void PutU8(std::string& out, uint32_t v);
void PutU16(std::string& out, uint32_t v);
void PutU32(std::string& out, uint32_t v);
void PutF32(std::string& out, float v);
void PutText(std::string& out, std::string_view text);
// The state's bytes, as a demo's header holds them after its seed and island.
void EncodeState(const DemoState_t& state, std::string& out);
