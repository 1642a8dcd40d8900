// Players and rockets: the two entity tables with their counts, the player names,
// respawn, firing, the rocket pass, explosions and rocket removal.
// Every table lives for the whole run; an entity is a slot, nothing is allocated for it.
#pragma once
#include <cstdint>
#include <string>

// The walking speeds a player starts with, and the range its settings keep them in.
constexpr float DefaultForwardSpeed = 300.0f;
constexpr float DefaultSideSpeed = 480.0f;
constexpr float LowestWalkSpeed = 1;
constexpr float HighestWalkSpeed = 1000;

struct PlayerSlot {
    float hitTimer = 0;      // seconds a death is still credited to lastAttacker
    int32_t frags = 0;
    int32_t lastAttacker = 0;
    bool moveLeft = false;
    bool moveRight = false;
    bool moveForward = false;
    bool moveBack = false;
    bool inLava = false;
    bool onGround = false;
    bool dead = false;
    float x = 0, y = 0, z = 0;  // z is the height of the feet
    float pitch = 0;            // degrees, positive looks up
    float yaw = 0;              // degrees, facing (sin yaw, cos yaw)
    float velX = 0, velY = 0, velZ = 0;
    float pitchRate = 0, yawRate = 0;  // degrees per second
    bool isBot = false;
    bool attack = false;       // fire request
    float fireCooldown = 0;    // seconds until the next shot
    float forwardSpeed = DefaultForwardSpeed;  // walking, the local player's cl_forwardspeed
    float sideSpeed = DefaultSideSpeed;        // strafing, its cl_sidespeed
};

struct Rocket {
    int32_t owner = 0;
    float dirX = 0, dirY = 0, dirZ = 0;  // unit direction, also the flight per frame
    float x = 0, y = 0, z = 0;
    float blastAge = 0;                  // 0 in flight, 0.2 .. 5.0 while exploding
    uint32_t serial = 0;                 // the rocket's own from firing to removal, whatever its index
};

constexpr int MaxPlayers = 16;
constexpr int MaxBots = MaxPlayers - 1;
constexpr int MaxPlayerNames = 20;
constexpr int MaxRockets = 256;
constexpr float FireInterval = 0.4f;     // seconds between two shots
constexpr float KillCreditTime = 10.0f;  // a blast's hitTimer
constexpr float BlastStartAge = 0.2f;
constexpr float BlastEndAge = 5.0f;
constexpr float BlastAgeStep = 0.3f;     // a blast's growth a step
constexpr int HorizontalLimit = 256;     // a rocket whose cell lies further out explodes

extern PlayerSlot Players[MaxPlayers];
extern int32_t PlayerCount;
extern int32_t LocalPlayer;  // always 0
extern std::string PlayerNames[MaxPlayerNames];
inline constexpr char DefaultLocalName[] = "Player 1";  // the local player's name at every start
extern Rocket Rockets[MaxRockets];
extern int32_t RocketCount;
extern uint32_t NextRocketSerial;  // the next rocket fired gets it; the table's serials rise

// Appends a rocket at (x, y, z) flying along pitch and yaw (degrees), with its shot's event;
// not fired when the table is full.
void FireRocket(float x, float y, float z, float pitch, float yaw, int owner);
// Blast of rocket r: its event, a push for every player within reach, credit to the owner.
void ExplodeRocket(int r);
// Removes rocket r; the later records move down one place and keep their order.
void RemoveRocket(int r);
// Puts player p on a random spawn point with fresh movement state; score and rates stay.
void Respawn(int p);
// The firing step of player p's update.
void FireStep(int p);
// Every rocket flies or its blast ages; explosions push players; finished blasts go.
void RocketPass();
// Restores the tables to their state before start-up (tests).
void ResetPlayersAndRockets();
