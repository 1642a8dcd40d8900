// The kit's objects: frame timer, screen, input and sound devices, the samples of the sounds.
#pragma once
#include <cstddef>
#include <iterator>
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

// The sounds by name, each the slot of its sample, and their files in Data in the order they
// load: a new sound is a name here and a row in GameSoundFiles.
enum class GameSound { Explosion, Fire, Count };
struct GameSoundFile_t {
    GameSound sound;
    const char* name;
};
inline constexpr GameSoundFile_t GameSoundFiles[] = {
    {GameSound::Explosion, "Sounds/exp.wav"},
    {GameSound::Fire, "Sounds/fire.wav"},
};
constexpr int SoundSlot(GameSound sound) { return static_cast<int>(sound); }
constexpr int SoundCount = SoundSlot(GameSound::Count);
constexpr bool EverySoundInItsOwnSlot()
{
    for (size_t row = 0; row < std::size(GameSoundFiles); ++row)
        if (SoundSlot(GameSoundFiles[row].sound) != static_cast<int>(row))
            return false;
    return std::size(GameSoundFiles) == SoundCount;
}
static_assert(EverySoundInItsOwnSlot(), "each sound needs one row of GameSoundFiles, in the order of the names");
// Null for a sound not loaded (before start-up, after shut-down).
extern std::unique_ptr<NDX_Sample> SoundSamples[SoundCount];
// The two samples by the names the firing and the blasts play them by.
inline std::unique_ptr<NDX_Sample>& ExplosionSample = SoundSamples[SoundSlot(GameSound::Explosion)];
inline std::unique_ptr<NDX_Sample>& FireSample = SoundSamples[SoundSlot(GameSound::Fire)];

// The sound device opens and the samples load in the background: until WaitForSound returns,
// DxSound and SoundSamples belong to that set-up. Playing and the shut-down wait for it.
bool InitDirectX(plat::Form* window);
void WaitForSound();
void ShutdownDirectX();
// The play volume, in hundredths of a decibel, of a sound at that distance from the local
// player: full level within 64 units, 10 dB quieter for every further 64, at most 30 dB down.
int VolumeAtDistance(float distance);
// Plays a sample heard from the local player at the given distance (0 = at the ear);
// a null sample plays nothing.
void PlaySampleAt(NDX_Sample* sample, float distance);
// The sounds of a step's events, each once, heard from where the local player stands.
void PlayMatchEvents(const std::vector<MatchEvent_t>& events);
