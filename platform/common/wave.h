// The game's reader of WAVE files, the same on every platform: a RIFF file of form "WAVE"
// with a "fmt " chunk of PCM samples and a "data" chunk, in a format every sound card
// plays and no longer than a minute; anything else is refused before it reaches the
// sound system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr uint32_t MinSampleRate = 8000;
constexpr uint32_t MaxSampleRate = 96000;
constexpr uint32_t MaxSoundSeconds = 60;

struct WaveSound {
    uint16_t channels = 0;             // 1 or 2
    uint32_t samplesPerSecond = 0;     // MinSampleRate .. MaxSampleRate
    uint16_t bitsPerSample = 0;        // 8 (unsigned) or 16 (signed)
    uint16_t blockAlign = 0;           // bytes of one sample of every channel
    const uint8_t* samples = nullptr;  // into the parsed bytes
    size_t sampleBytes = 0;            // whole blocks only, at least one
};

// False, with the reason in error, when the bytes are not such a WAVE file.
bool ParseWave(const void* data, size_t size, WaveSound& sound, std::string& error);

// The sound's samples as 16-bit ones, interleaved for channels (1 or more; a mono sound
// goes to every channel, a stereo one alternates) at rate samples a second
// (MinSampleRate .. MaxSampleRate), resampled along straight lines between samples.
std::vector<int16_t> DecodeWave(const WaveSound& sound, uint32_t rate, int channels);

}  // namespace plat
