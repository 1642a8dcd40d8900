// The kit's objects: set-up and shut-down, the frame timer, the sounds.
#include "Zandor_dx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"

// ---- Set-up and shut-down --------------------------------------------------------

NDX_Timer FrameTimer;
std::unique_ptr<NDX_Screen> DxScreen;
std::unique_ptr<NDX_Input> DxInput;
std::unique_ptr<NDX_Sound> DxSound;
std::unique_ptr<NDX_Sample> SoundSamples[SoundCount];

namespace {

// The sound device and its samples are set up on a thread of their own: opening the device
// loads the sound libraries, a good part of the start-up, and needs nothing that the later
// steps make. Whatever plays a sound, and the shut-down, waits for it first.
std::optional<plat::BackgroundTask> SoundSetUp;

void SetUpSound(plat::Form* window)
{
    if (DxSound->Create(window) != 0)
        std::fprintf(stderr, "Quorvel 3D: no sound device, playing silently\n");
    for (const GameSoundFile_t& file : GameSoundFiles)
        SoundSamples[SoundSlot(file.sound)]->Load(DxSound.get(), DataFile(file.name), SampleCopies);
}

}  // namespace

void WaitForSound()
{
    SoundSetUp.reset();
}

// No status the kit returns stops the start-up: without the display mode the game stays in
// its window, without a sound device or a readable sample it is silent, and it runs on. A
// missing sound device is worth the one line on standard error that says so.
// A line followed at once by the next is drawn with it: the console is repainted before each
// step that can take a while, once for all the lines since the last.
bool InitDirectX(plat::Form* window)
{
    ConsolePrint("Initializatig DirectX...", false);
    FrameTimer.Reset();
    ConsolePrint("  Setting Full Screen Mode...", true);
    DxScreen = std::make_unique<NDX_Screen>();
    DxScreen->CreateDirectDraw();
    DxScreen->SetMode(0, window, ScreenWidth, ScreenHeight, ScreenBitsPerPixel);
    ConsolePrint("  Initializating Input...", false);
    DxInput = std::make_unique<NDX_Input>();
    DxInput->Create(nullptr, window);
    ConsolePrint("  Initializating Sound...", true);
    WaitForSound();
    DxSound = std::make_unique<NDX_Sound>();
    for (std::unique_ptr<NDX_Sample>& sample : SoundSamples)
        sample = std::make_unique<NDX_Sample>();
    SoundSetUp.emplace([window] { SetUpSound(window); });
    ConsolePrint("DirectX initializated successfully", false);
    ConsolePrint(ConsoleSeparator, true);
    return true;
}

void ShutdownDirectX()
{
    WaitForSound();
    for (int slot = SoundCount - 1; slot >= 0; --slot)
        SoundSamples[slot].reset();
    DxScreen.reset();
    DxSound.reset();
    DxInput.reset();
}

// ---- Sounds heard from the local player ------------------------------------------

namespace {

constexpr float SoundStepDistance = 64.0f;
constexpr int VolumePerStep = -1000;  // hundredths of a decibel
constexpr int QuietestStep = 3;       // -30 dB: faint, never silent

}  // namespace

int VolumeAtDistance(float distance)
{
    const int step = std::clamp(Trunc(distance / SoundStepDistance), 0, QuietestStep);
    return step * VolumePerStep;
}

void PlaySampleAt(NDX_Sample* sample, float distance)
{
    WaitForSound();
    if (sample)
        sample->Play(VolumeAtDistance(distance), nullptr);
}

namespace {

float DistanceFromLocalPlayer(const MatchEvent_t& event)
{
    const PlayerSlot& local = Players[LocalPlayer];
    const float dx = local.x - event.x, dy = local.y - event.y, dz = local.z - event.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void PlayMatchEvents(const std::vector<MatchEvent_t>& events)
{
    for (const MatchEvent_t& event : events) {
        if (event.kind == MatchEventKind::Shot)
            PlaySampleAt(FireSample.get(), DistanceFromLocalPlayer(event));
        else if (event.kind == MatchEventKind::Explosion)
            PlaySampleAt(ExplosionSample.get(), DistanceFromLocalPlayer(event));
    }
}
