// The step's player pass, rocket pass and kill-feed pass, and the movement of each player
// over the height field: gravity, ground, lava, walking and turning.
#include "Zandor_sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Zandor_event.h"
#include "Zandor_island.h"
#include "Zandor_plr.h"

void SimulateFrame()
{
    StepEvents.clear();
    for (int i = 0; i < PlayerCount; ++i) {
        const float ground = UpdateVertical(i);
        UpdateHorizontal(i);
        FireStep(i);
        if (Players[i].isBot)
            UpdateBot(i, ground);
        KillCreditStep(i);
    }
    RocketPass();
    KillFeedPass();
}

namespace {

constexpr float LavaEscapeHeight = 2;
constexpr float WalkFactor = 0.02f;
// Beyond this magnitude the wrap loops would take long, or never end where yaw - 360 == yaw.
constexpr float YawLoopLimit = 360.0f * 1024;

// The truncated coordinate of a cell, kept within -2 .. 130: every index outside
// -1 .. 129 behaves alike (all its corners are lava), and index + 1 cannot overflow.
int CellIndex(float v)
{
    return std::clamp(Trunc(v), -2, MapSize + 1);
}

bool LandAt(int a, int b)
{
    return IsLand(HeightAt(a, b));
}

// Lava corners pull the shore down to 0, never below; a cell with no land corner is lava.
bool GroundHeight(const PlayerSlot& pl, int ix, int iy, float& ground)
{
    const bool inRange = ix >= -1 && ix <= MapSize && iy >= -1 && iy <= MapSize;
    if (!inRange || !(LandAt(ix, iy) || LandAt(ix + 1, iy) || LandAt(ix + 1, iy + 1) || LandAt(ix, iy + 1)))
        return false;
    const float fx = pl.x - ix, fy = pl.y - iy;
    ground = HeightAt(ix, iy) * (1 - fx) * (1 - fy) + HeightAt(ix + 1, iy) * fx * (1 - fy) +
             HeightAt(ix + 1, iy + 1) * fx * fy + HeightAt(ix, iy + 1) * (1 - fx) * fy;
    ground = std::max(ground, 0.0f);
    return true;
}

// Lava, once entered, keeps a player at or below height 2 from moving at all while land, or
// the grid line 0, lies in one of the nine cells around it; a land corner at (ix, iy) frees it.
bool HeldByLava(const PlayerSlot& pl, int ix, int iy)
{
    if (!pl.inLava || LandAt(ix, iy) || pl.z > LavaEscapeHeight)
        return false;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            if (LandAt(ix + a, iy + b) || ix + a == 0 || iy + b == 0)
                return true;
    return false;
}

// The horizontal velocity follows the wish once a frame, the more slowly the higher the
// player stands; below 0 it takes the wish at once.
void SmoothVelocity(float& vel, float wish, float z)
{
    if (z < 0)
        vel = wish;
    else if (vel != wish)
        vel = (wish + vel * (20 * z + 17)) / (20 * z + 18);
}

// Back into 0 .. 360 (360 itself stays); fmod is exact and lands where the loop would.
void WrapYaw(float& yaw)
{
    if (yaw > YawLoopLimit) {
        yaw = std::fmod(yaw, 360.0f);
        if (yaw == 0)
            yaw = 360;
    } else if (yaw < -YawLoopLimit) {
        yaw = std::fmod(yaw, 360.0f);
    }
    while (yaw > 360)
        yaw -= 360;
    while (yaw < 0)
        yaw += 360;
}

} // namespace

float UpdateVertical(int p)
{
    PlayerSlot& pl = Players[p];
    pl.z += pl.velZ * FrameTime;

    float ground;
    if (!GroundHeight(pl, CellIndex(pl.x), CellIndex(pl.y), ground)) {
        ground = LavaFloor;
        if (pl.velZ == 0)
            pl.velZ = -1;
        pl.onGround = false;
        pl.inLava = true;
    }
    if (pl.onGround)
        pl.velZ = 0;

    if (pl.z < ground && !pl.inLava) {
        if (!pl.onGround)
            pl.hitTimer *= 0.5f;
        pl.z = ground;
        pl.velZ = 0;
        pl.onGround = true;
    } else if (pl.z > LavaFloor) {
        if (pl.onGround && pl.z > ground)
            pl.z = ground;
        else if (Trunc(pl.z) != 0)  // no gravity while -1 < z < 1
            pl.velZ -= FrameTime * Gravity;
    } else if (pl.z <= LavaFloor) {  // the lava floor; a NaN z meets none of the cases
        pl.z = LavaFloor;
        pl.velZ = 0;
        pl.moveLeft = pl.moveRight = pl.moveForward = pl.moveBack = false;
        if (!pl.dead)
            PlayerDeath(p);
    }
    return ground;
}

// The vertical share moved only z, so the cell taken here is the one of the whole update.
void UpdateHorizontal(int p)
{
    PlayerSlot& pl = Players[p];
    const int ix = CellIndex(pl.x), iy = CellIndex(pl.y);
    pl.yaw += pl.yawRate * FrameTime;
    pl.pitch += pl.pitchRate * FrameTime;

    const double radians = pl.yaw * std::numbers::pi / 180;
    const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
    const float side = WalkFactor * pl.sideSpeed;
    const float fwd = WalkFactor * pl.forwardSpeed;
    float wx = 0, wy = 0;
    if (pl.moveLeft) {
        wx -= c * side;
        wy += s * side;
    }
    if (pl.moveRight) {
        wx += c * side;
        wy -= s * side;
    }
    if (pl.moveForward) {
        wx += s * fwd;
        wy += c * fwd;
    }
    if (pl.moveBack) {
        wx -= s * fwd;
        wy -= c * fwd;
    }
    SmoothVelocity(pl.velX, wx, pl.z);
    SmoothVelocity(pl.velY, wy, pl.z);

    if (!HeldByLava(pl, ix, iy)) {
        pl.x += pl.velX * FrameTime;
        pl.y += pl.velY * FrameTime;
    }

    WrapYaw(pl.yaw);
    pl.pitch = std::clamp(pl.pitch, -90.0f, 90.0f);
}
