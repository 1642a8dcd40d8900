// The kit's objects: set-up and shut-down, the frame timer, the two sounds.
#include "Zandor_dx.h"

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

void PlaySampleAt(NDX_Sample*, float) {}
