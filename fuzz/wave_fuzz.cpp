// Arbitrary bytes through the game's own WAVE reader, the one every platform uses, and
// its decoder. A sound it accepts has a format every sound card plays, samples that lie
// wholly inside the bytes, in whole blocks, and lasts at most a minute; decoded at any
// rate the game may meet, it has exactly the frames that rate gives, and no more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_game.h"
#include "wave.h"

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
    if (sound.samplesPerSecond < plat::MinSampleRate || sound.samplesPerSecond > plat::MaxSampleRate)
        FuzzFail("an accepted sample rate no sound card plays");
    if (sound.blockAlign != sound.channels * sound.bitsPerSample / 8)
        FuzzFail("a block size that does not match the format");
    if (sound.samples < data || sound.sampleBytes == 0 || sound.sampleBytes % sound.blockAlign != 0 ||
        sound.sampleBytes > size || static_cast<size_t>(sound.samples - data) > size - sound.sampleBytes)
        FuzzFail("samples outside the bytes, or not in whole blocks");
    const uint64_t frames = sound.sampleBytes / sound.blockAlign;
    if (frames > uint64_t{sound.samplesPerSecond} * plat::MaxSoundSeconds)
        FuzzFail("an accepted sound longer than a minute");
    // The size picks the device: the rates SDL opens at, or the ends of the range; 1 or 2 channels.
    const uint32_t rates[] = {44100, 22050, plat::MinSampleRate, plat::MaxSampleRate};
    const uint32_t rate = rates[size % 4];
    const int channels = 1 + static_cast<int>(size / 4 % 2);
    const uint64_t expected = std::max<uint64_t>(1, frames * rate / sound.samplesPerSecond);
    if (plat::DecodeWave(sound, rate, channels).size() != expected * channels)
        FuzzFail("a decoded sound of another length than its rate gives");
    return 0;
}
