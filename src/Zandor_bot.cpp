// Bot behaviour: hops, turns towards random players and fires at them, and fires at the
// ground to throw itself back towards the middle.
#include "Zandor_sim.h"

#include <cmath>
#include <numbers>

#include "Zandor_plr.h"

namespace {

constexpr float MapCentre = 64.0f;
constexpr float LowFlight = 3.0f;
constexpr int DecisionOdds = 50;
constexpr int PushBackChance = 1;
constexpr int AimChance = 2;
constexpr int HeadingSpread = 20;
constexpr float GroundShotPitch = -80.0f;
constexpr float AimDrop = 5.0f;
constexpr double RadiansToDegrees = 180.0 / std::numbers::pi;

// Faces diagonally away from the centre, so a shot at the ground throws the bot back in.
void TurnOutwards(PlayerSlot& bot)
{
    if (bot.x < MapCentre && bot.y < MapCentre)
        bot.yaw = 215.0f + RandomBelow(HeadingSpread);
    else if (bot.x > MapCentre && bot.y > MapCentre)
        bot.yaw = 35.0f + RandomBelow(HeadingSpread);
    else if (bot.x > MapCentre && bot.y < MapCentre)
        bot.yaw = 125.0f + RandomBelow(HeadingSpread);
    else if (bot.x < MapCentre && bot.y > MapCentre)
        bot.yaw = -35.0f - RandomBelow(HeadingSpread);
}

// The elevation divides by the squared horizontal distance, which keeps far aims nearly level.
void AimAt(PlayerSlot& bot, const PlayerSlot& target)
{
    const float dx = target.x - bot.x, dy = target.y - bot.y, dz = target.z - bot.z;
    if (dy == 0) {
        bot.yaw = dx > 0 ? 90.0f : 270.0f;
    } else {
        const float heading = static_cast<float>(std::atan(static_cast<double>(dx) / dy) * RadiansToDegrees);
        bot.yaw = dy > 0 ? heading : heading + 180.0f;
    }
    const float horizontal = dx * dx + dy * dy;
    float elevation;
    if (horizontal == 0)
        elevation = dz > 0 ? 90.0f : -90.0f;
    else
        elevation = static_cast<float>(std::atan(static_cast<double>(dz) / horizontal) * RadiansToDegrees);
    bot.pitch = elevation - AimDrop;
    bot.attack = true;
}

}  // namespace

void UpdateBot(int b, float groundHeight)
{
    PlayerSlot& bot = Players[b];
    if (bot.dead) {
        Respawn(b);
        return;
    }
    if (!bot.onGround && bot.z - groundHeight < LowFlight) {
        if (RandomBelow(DecisionOdds) == PushBackChance && bot.velZ > 0) {
            TurnOutwards(bot);
            bot.pitch = GroundShotPitch;
            bot.attack = true;
        }
    }
    const int target = RandomBelow(PlayerCount);
    if (RandomBelow(DecisionOdds) == AimChance && target != b)
        AimAt(bot, Players[target]);
    if (bot.onGround) {
        bot.velZ = JumpSpeed;
        bot.onGround = false;
    }
}
