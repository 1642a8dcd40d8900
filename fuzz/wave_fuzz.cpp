// Arbitrary bytes through the Windows layer's own WAVE reader (plain code, built here
// too). A sound it accepts has a format the player handles and samples that lie wholly
// inside the bytes, in whole blocks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../platform/win32/wave.h"
#include "fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::WaveSound sound;
    std::string error;
    if (!plat::ParseWave(data, size, sound, error)) {
        if (error.empty())
            FuzzFail("a refused sound without a reason");
        return 0;
    }
    if (sound.channels < 1 || sound.channels > 2 || (sound.bitsPerSample != 8 && sound.bitsPerSample != 16))
        FuzzFail("an accepted format the player does not handle");
    if (sound.blockAlign != sound.channels * sound.bitsPerSample / 8)
        FuzzFail("a block size that does not match the format");
    if (sound.samples < data || sound.sampleBytes == 0 || sound.sampleBytes % sound.blockAlign != 0 ||
        sound.sampleBytes > size || static_cast<size_t>(sound.samples - data) > size - sound.sampleBytes)
        FuzzFail("samples outside the bytes, or not in whole blocks");
    return 0;
}
