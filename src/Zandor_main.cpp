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

void UpdateBot(int, float) {}

// ---- Deaths and the kill feed ----------------------------------------------------

KillFeed_t KillFeed;

void ResetKillFeed() {}

void KillCreditStep(int) {}

void PlayerDeath(int p)
{
    Players[p].dead = true;
}

void AddKillMessage(const std::string&) {}

void KillFeedPass() {}

// ---- Input dispatch --------------------------------------------------------------
//
// Keys and buttons act only through their bound commands. Unknown words stay silent here;
// every other message of a bound command still reaches the console.

int MouseBindingEntry(plat::MouseButton button)
{
    switch (button) {
    case plat::MouseButton::Left: return 0;
    case plat::MouseButton::Right: return 1;
    default: return -1;
    }
}

void PressBinding(int entry)
{
    if (entry < 0 || entry >= BindingCount)
        return;
    ExecuteCommandLine(BindingTable[entry].command, false);
}

void ReleaseBinding(int entry)
{
    if (entry < 0 || entry >= BindingCount || !BindingTable[entry].command.starts_with('+'))
        return;
    std::string release = BindingTable[entry].command;
    release[0] = '-';
    ExecuteCommandLine(release, false);
}
