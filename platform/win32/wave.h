// The game's own reader of WAVE files: a RIFF file of form "WAVE" with a "fmt " chunk
// of PCM samples and a "data" chunk; anything else is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct WaveSound {
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;         // bytes of one sample of every channel
    const uint8_t* samples = nullptr;  // into the parsed bytes
    size_t sampleBytes = 0;          // whole blocks only
};

// False, with the reason in error, when the bytes are not a WAVE file of PCM samples.
bool ParseWave(const void* data, size_t size, WaveSound& sound, std::string& error);

}  // namespace plat
