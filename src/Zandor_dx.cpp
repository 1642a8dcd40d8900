// The kit's objects: set-up and shut-down, the frame timer, the two sounds.
#include "Zandor_dx.h"

#include <algorithm>

#include "Zandor_main.h"

// ---- Set-up and shut-down --------------------------------------------------------

NDX_Timer FrameTimer;
std::unique_ptr<NDX_Screen> DxScreen;
std::unique_ptr<NDX_Input> DxInput;
std::unique_ptr<NDX_Sound> DxSound;
std::unique_ptr<NDX_Sample> ExplosionSample;
std::unique_ptr<NDX_Sample> FireSample;

bool InitDirectX(plat::Form*) { return true; }

void ShutdownDirectX() {}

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
    if (sample)
        sample->Play(VolumeAtDistance(distance), nullptr);
}
