// The main window and the frame. Start-up and shut-down call every subsystem in a fixed
// order; the frame runs mouse look, the player pass, the rocket pass, the kill-feed pass
// and the drawing. The per-player update and the kill feed live here too.
#include "Zandor_main.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "Zandor_con.h"
#include "Zandor_dx.h"
#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "forms.h"

// ---- Shared values ---------------------------------------------------------------

std::string DataDir;
float FrameTime = 0;
GameSettings_t GameSettings;

namespace {
std::minstd_rand RandomGenerator;
}

void SeedRandom(uint32_t seed)
{
    RandomGenerator.seed(seed);
}

int32_t RandomBelow(int32_t n)
{
    if (n == 0)
        return 0;
    // minstd_rand yields 1 .. 2^31 - 2; minus one gives 0 .. 2^31 - 3, close enough to 0 .. 2^31 - 1.
    const int32_t r = static_cast<int32_t>(RandomGenerator() - 1);
    return r % n;
}

int32_t Trunc(double v)
{
    if (std::isnan(v))
        return std::numeric_limits<int32_t>::min();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int32_t IntAbs(int32_t v)
{
    if (v == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
}

// ---- Main window: start-up, frame loop, shut-down --------------------------------

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain() {}
TfrmMain::~TfrmMain() {}
void TfrmMain::FormCreate() {}
void TfrmMain::FormDestroy() {}
void TfrmMain::FormKeyDown(int key) { PressBinding(key); }
void TfrmMain::FormKeyUp(int key) { ReleaseBinding(key); }
void TfrmMain::FormMouseDown(plat::MouseButton) {}
void TfrmMain::FormMouseUp(plat::MouseButton) {}
void TfrmMain::AppIdle(bool& done) { done = false; }

void MouseLook(int cursorX, int cursorY)
{
    const int dx = cursorX - MouseAnchorX;
    const int dy = cursorY - MouseAnchorY;
    PlayerSlot& local = Players[LocalPlayer];
    local.yawRate = dx * GameSettings.sensitivity * 3;
    local.pitchRate = -dy * GameSettings.sensitivity * 3;
}

void SimulateFrame()
{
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

// ---- Player movement and terrain physics -----------------------------------------

float UpdateVertical(int) { return 0; }

void UpdateHorizontal(int) {}

// ---- Bot behaviour ---------------------------------------------------------------

namespace {

constexpr float MapCentre = 64.0f;
constexpr float LowFlight = 3.0f;
constexpr int DecisionOdds = 50;
constexpr int PushBackChance = 1;
constexpr int AimChance = 2;
constexpr int HeadingSpread = 20;
constexpr float GroundShotPitch = -80.0f;
constexpr float AimDrop = 5.0f;
constexpr double RadiansToDegrees = 180.0 / 3.14159265358979323846;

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
        const float heading = static_cast<float>(std::atan(dx / dy) * RadiansToDegrees);
        bot.yaw = dy > 0 ? heading : heading + 180.0f;
    }
    const float horizontal = dx * dx + dy * dy;
    float elevation;
    if (horizontal == 0)
        elevation = dz > 0 ? 90.0f : -90.0f;
    else
        elevation = static_cast<float>(std::atan(dz / horizontal) * RadiansToDegrees);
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

// ---- Deaths and the kill feed ----------------------------------------------------

namespace {

constexpr float KillLineLifetime = 8.0f;

KillFeed_t OpeningKillFeed()
{
    return {{"Quorvel 3D", "by the Quorvel 3D project", "quorvel@example.org", "https://quorvel.example.org/"},
            {5.0f, 6.0f, 7.0f, 8.0f},
            KillFeedLines};
}

void DropKillLine(int k)
{
    for (int i = k; i + 1 < KillFeed.count; ++i) {
        KillFeed.lines[i] = std::move(KillFeed.lines[i + 1]);
        KillFeed.timeLeft[i] = KillFeed.timeLeft[i + 1];
    }
    --KillFeed.count;
    KillFeed.lines[KillFeed.count].clear();
    KillFeed.timeLeft[KillFeed.count] = 0;
}

}  // namespace

KillFeed_t KillFeed = OpeningKillFeed();

void ResetKillFeed()
{
    KillFeed = OpeningKillFeed();
}

void KillCreditStep(int p)
{
    PlayerSlot& player = Players[p];
    if (player.hitTimer <= 0)
        player.lastAttacker = p;
    else if (player.onGround)
        player.hitTimer -= FrameTime;
}

void PlayerDeath(int p)
{
    PlayerSlot& victim = Players[p];
    victim.dead = true;
    if (victim.lastAttacker == p) {
        AddKillMessage(PlayerNames[p] + " killed himself!");
        --victim.frags;
    } else {
        const int attacker = victim.lastAttacker;
        AddKillMessage(PlayerNames[p] + " was killed by " + PlayerNames[attacker]);
        ++Players[attacker].frags;
    }
}

void AddKillMessage(const std::string& text)
{
    if (KillFeed.count == KillFeedLines)
        DropKillLine(0);
    KillFeed.lines[KillFeed.count] = text;
    KillFeed.timeLeft[KillFeed.count] = KillLineLifetime;
    ++KillFeed.count;
}

void KillFeedPass()
{
    for (int k = 0; k < KillFeed.count; ++k)
        KillFeed.timeLeft[k] -= FrameTime;
    int k = 0;
    while (k < KillFeed.count) {
        if (KillFeed.timeLeft[k] <= 0)
            DropKillLine(k);
        else
            ++k;
    }
}

// ---- Input dispatch --------------------------------------------------------------

void PressBinding(int) {}

void ReleaseBinding(int) {}
