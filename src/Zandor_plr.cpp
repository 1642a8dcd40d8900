// The player and rocket tables, respawn, firing, rocket flight and explosions.
#include "Zandor_plr.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Zandor_event.h"
#include "Zandor_island.h"
#include "Zandor_sim.h"

PlayerSlot Players[MaxPlayers];
int32_t PlayerCount = 0;
int32_t LocalPlayer = 0;
std::string PlayerNames[MaxPlayerNames];
Rocket Rockets[MaxRockets];
int32_t RocketCount = 0;
uint32_t NextRocketSerial = 0;

void ResetPlayersAndRockets()
{
    // Assigning a fresh slot also brings back the default walking speeds, which Respawn leaves
    // alone.
    for (auto& p : Players)
        p = PlayerSlot{};
    for (auto& n : PlayerNames)
        n.clear();
    for (auto& r : Rockets)
        r = Rocket{};
    PlayerCount = 0;
    LocalPlayer = 0;
    RocketCount = 0;
    NextRocketSerial = 0;
}

namespace {

constexpr float LaunchHeight = 2.0f;
constexpr float Ceiling = 48.0f;
// Compared with squared distances, which saves a square root: 7 is a reach of about 2.65 units,
// and the 100 below is one of 10.
constexpr float HitDistanceSquared = 7.0f;
constexpr float BlastRadiusSquared = 100.0f;
constexpr float BlastPush = 10.0f;
constexpr double DegreesToRadians = std::numbers::pi / 180.0;

float SquaredDistance(float ax, float ay, float az, float bx, float by, float bz)
{
    const float dx = ax - bx, dy = ay - by, dz = az - bz;
    return dx * dx + dy * dy + dz * dz;
}

// Away from the blast on each axis; level with it counts as above.
float PushAlong(float player, float blast)
{
    if (player > blast)
        return BlastPush;
    if (player < blast)
        return -BlastPush;
    return 0;
}

// Every test a flying rocket meets sets it off once more.
void FlyRocket(int r)
{
    Rocket& rocket = Rockets[r];
    rocket.x += rocket.dirX;
    rocket.y += rocket.dirY;
    rocket.z += rocket.dirZ;
    const int cellX = Trunc(rocket.x), cellY = Trunc(rocket.y);
    if (rocket.z > Ceiling)
        ExplodeRocket(r);
    if (rocket.z < LavaFloor)
        ExplodeRocket(r);
    if (IntAbs(cellX) > HorizontalLimit || IntAbs(cellY) > HorizontalLimit)
        ExplodeRocket(r);
    if (HeightAt(cellX, cellY) > rocket.z)
        ExplodeRocket(r);
    // A blast changes velocities but no positions, so the tests after it see the same distances.
    // Two players within reach set off two blasts, and each blast pushes both players.
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerSlot& player = Players[p];
        if (p != rocket.owner &&
            SquaredDistance(rocket.x, rocket.y, rocket.z, player.x, player.y, player.z) <= HitDistanceSquared)
            ExplodeRocket(r);
    }
}

}  // namespace

void FireRocket(float x, float y, float z, float pitch, float yaw, int owner)
{
    // A shot dropped here leaves no event and uses up no serial, yet FireStep still starts the
    // cooldown and clears a bot's request.
    if (RocketCount >= MaxRockets)
        return;
    Rocket& rocket = Rockets[RocketCount];
    rocket.x = x;
    rocket.y = y;
    rocket.z = z;
    StepEvents.push_back({MatchEventKind::Shot, x, y, z, owner, {}});
    const double yawRad = yaw * DegreesToRadians, pitchRad = pitch * DegreesToRadians;
    // Sine and cosine keep the direction at length 1, so a rocket flies one unit a step. Pitch 0
    // and yaw 0 give (0, 1, 0).
    rocket.dirX = static_cast<float>(std::sin(yawRad) * std::cos(pitchRad));
    rocket.dirY = static_cast<float>(std::cos(yawRad) * std::cos(pitchRad));
    rocket.dirZ = static_cast<float>(std::sin(pitchRad));
    rocket.blastAge = 0;
    rocket.owner = owner;
    rocket.serial = NextRocketSerial++;
    // Appending here and closing gaps in order in RemoveRocket keep the table sorted by serial.
    ++RocketCount;
}

void ExplodeRocket(int r)
{
    Rocket& rocket = Rockets[r];
    StepEvents.push_back({MatchEventKind::Explosion, rocket.x, rocket.y, rocket.z, rocket.owner, {}});
    for (int p = 0; p < PlayerCount; ++p) {
        PlayerSlot& player = Players[p];
        // Written as a negated "less than" so that a distance that is not a number also skips the
        // player.
        if (!(SquaredDistance(player.x, player.y, player.z, rocket.x, rocket.y, rocket.z) < BlastRadiusSquared))
            continue;
        player.velX += PushAlong(player.x, rocket.x);
        player.velY += PushAlong(player.y, rocket.y);
        player.velZ += player.z >= rocket.z ? BlastPush : -BlastPush;
        // A shooter already in the lava keeps the credit of whoever put it there.
        if (p != rocket.owner || !player.inLava) {
            player.lastAttacker = rocket.owner;
            player.hitTimer = KillCreditTime;
        }
    }
    // A nonzero age makes RocketPass stop flying the rocket and age its blast instead, beginning
    // with the next pass.
    rocket.blastAge = BlastStartAge;
}

void RemoveRocket(int r)
{
    if (r < 0 || r >= RocketCount)
        return;
    // The ranges overlap, which std::copy allows here because the destination begins before the
    // source.
    std::copy(Rockets + r + 1, Rockets + RocketCount, Rockets + r);
    --RocketCount;
}

void Respawn(int p)
{
    // Takes one draw from the match's shared random sequence; an extra or missing draw would
    // change every later random result and part a replayed demo from its recording.
    const SpawnPoint& spawn = SpawnPoints[RandomBelow(SpawnPointCount)];
    PlayerSlot& player = Players[p];
    // The player becomes its own last attacker, which drops whoever hit it in its last life.
    // fireCooldown is not reset, so a respawn does not shorten the wait for the next shot.
    player.lastAttacker = p;
    player.x = spawn.x;
    player.y = spawn.y;
    player.z = 0;
    player.pitch = player.yaw = 0;
    player.velX = player.velY = player.velZ = 0;
    player.moveLeft = player.moveRight = player.moveForward = player.moveBack = false;
    player.inLava = player.dead = player.attack = false;
    player.onGround = true;
}

void FireStep(int p)
{
    PlayerSlot& player = Players[p];
    if (player.attack && player.fireCooldown <= 0) {
        FireRocket(player.x, player.y, player.z + LaunchHeight, player.pitch, player.yaw, p);
        // The step that fires does not count down; the next one begins to. A small overshoot below
        // zero is not carried into the next interval.
        player.fireCooldown = FireInterval;
        // A bot's request is used up by one shot; a held fire key keeps firing.
        if (player.isBot)
            player.attack = false;
    } else if (player.fireCooldown > 0) {
        player.fireCooldown -= FrameTime;
    }
}

void RocketPass()
{
    int r = 0;
    while (r < RocketCount) {
        Rocket& rocket = Rockets[r];
        if (rocket.blastAge == 0) {
            FlyRocket(r);
        } else {
            // From 0.2 in steps of 0.3, a blast reaches about 5.0 after sixteen steps and is
            // removed once it is past that.
            rocket.blastAge += BlastAgeStep;
            if (rocket.blastAge > BlastEndAge) {
                RemoveRocket(r);
                continue;  // the rocket moved into index r is handled next
            }
        }
        ++r;
    }
}
