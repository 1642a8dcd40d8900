// The kit's objects: frame timer, screen, input and sound devices, the two samples.
#pragma once
#include <memory>
#include <vector>

#include "Zandor_event.h"
#include "ndx.h"

namespace plat {
struct Form;
}

constexpr int ScreenWidth = 800;
constexpr int ScreenHeight = 600;
constexpr int ScreenBitsPerPixel = 16;
constexpr int SampleCopies = 3;  // each sound can be heard three times at once

extern NDX_Timer FrameTimer;
extern std::unique_ptr<NDX_Screen> DxScreen;
extern std::unique_ptr<NDX_Input> DxInput;
extern std::unique_ptr<NDX_Sound> DxSound;
extern std::unique_ptr<NDX_Sample> ExplosionSample;
extern std::unique_ptr<NDX_Sample> FireSample;

bool InitDirectX(plat::Form* window);
void ShutdownDirectX();
// The play volume, in hundredths of a decibel, of a sound at that distance from the local
// player: full level within 64 units, 10 dB quieter for every further 64, at most 30 dB down.
int VolumeAtDistance(float distance);
// Plays a sample heard from the local player at the given distance (0 = at the ear);
// a null sample plays nothing.
void PlaySampleAt(NDX_Sample* sample, float distance);
// The sounds of a step's events, each once, heard from where the local player stands.
void PlayMatchEvents(const std::vector<MatchEvent_t>& events);
