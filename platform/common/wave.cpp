/*
 * Turns the bytes of a WAVE file into 16-bit samples in two steps. ParseWave walks the chunks,
 * fills WaveSound from the format chunk and stops at the sample chunk, pointing into the caller's
 * bytes without copying them. DecodeWave then resamples from there, so those bytes must live until
 * it is done. It divides by the block size and the sample rate, so it needs a WaveSound that
 * ParseWave accepted.
 */
#include "wave.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
constexpr uint16_t FormatPcm = 1;

uint32_t Le32(const uint8_t* bytes)
{
    // The top byte is widened to unsigned before the shift, since 0x80 or more would otherwise
    // land in the sign bit of an int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t Le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool Fail(std::string& error, const char* reason)
{
    error = reason;
    return false;
}

bool ReadFormat(const uint8_t* chunk, uint32_t size, WaveSound& sound, std::string& error)
{
    // The fields read below end at byte 16; a longer chunk is accepted and its rest ignored.
    if (size < 16)
        return Fail(error, "the fmt chunk is too short");
    if (Le16(chunk) != FormatPcm)
        return Fail(error, "the samples are not PCM");
    sound.channels = Le16(chunk + 2);
    sound.samplesPerSecond = Le32(chunk + 4);
    sound.blockAlign = Le16(chunk + 12);
    sound.bitsPerSample = Le16(chunk + 14);
    if (sound.channels < 1 || sound.channels > 2 || (sound.bitsPerSample != 8 && sound.bitsPerSample != 16))
        return Fail(error, "only mono or stereo sounds of 8 or 16 bits are played");
    if (sound.samplesPerSecond < MinSampleRate || sound.samplesPerSecond > MaxSampleRate)
        return Fail(error, "the sample rate is out of range");
    // Stereo at 16 bits needs 2 * 16 / 8 = 4. Passing this also means that blockAlign is not 0,
    // which the divisions by it rely on.
    if (sound.blockAlign != sound.channels * sound.bitsPerSample / 8)
        return Fail(error, "the block size does not match the channels and bits");
    return true;
}

bool ReadSamples(const uint8_t* chunk, uint32_t size, WaveSound& sound, std::string& error)
{
    sound.samples = chunk;
    // Drops an incomplete block at the end: 10 bytes in blocks of 4 leave 8.
    sound.sampleBytes = size - size % sound.blockAlign;
    if (sound.sampleBytes == 0)
        return Fail(error, "the sound has no samples");
    // Counts frames, not bytes, and exactly a minute still passes: 2646000 frames at 44100 a
    // second.
    if (sound.sampleBytes / sound.blockAlign > uint64_t{sound.samplesPerSecond} * MaxSoundSeconds)
        return Fail(error, "the sound is longer than a minute");
    return true;
}

// The sample of channel in frame, as a 16-bit one.
int Sample(const WaveSound& sound, size_t frame, int channel)
{
    const uint8_t* at = sound.samples + frame * sound.blockAlign + channel * (sound.bitsPerSample / 8);
    // Unsigned 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    return sound.bitsPerSample == 8 ? (at[0] - 128) * 256 : static_cast<int16_t>(Le16(at));
}
}  // namespace

bool ParseWave(const void* data, size_t size, WaveSound& sound, std::string& error)
{
    sound = WaveSound{};
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE file");
    // The RIFF size may claim more than there is; what is there counts.
    const size_t end = std::min<size_t>(size, static_cast<size_t>(Le32(bytes + 4)) + 8);
    bool haveFormat = false;
    // A chunk header takes 8 bytes; fewer left over at the end are ignored.
    for (size_t at = 12; at + 8 <= end;) {
        const uint8_t* header = bytes + at;
        const uint32_t chunkSize = Le32(header + 4);
        const size_t body = at + 8;
        // The loop's condition keeps body at or below end, so the subtraction cannot wrap, while
        // body + chunkSize could where size_t has 32 bits.
        if (chunkSize > end - body)
            return Fail(error, "a chunk runs past the end of the file");
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (!ReadFormat(bytes + body, chunkSize, sound, error))
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                return Fail(error, "the data chunk comes before the fmt chunk");
            // The first data chunk settles the result; what follows it is not looked at.
            return ReadSamples(bytes + body, chunkSize, sound, error);
        }
        at = body + chunkSize + (chunkSize & 1);  // chunks are padded to an even size
    }
    return Fail(error, haveFormat ? "there is no data chunk" : "there is no fmt chunk");
}

std::vector<int16_t> DecodeWave(const WaveSound& sound, uint32_t rate, int channels)
{
    const size_t frames = sound.sampleBytes / sound.blockAlign;
    const uint64_t from = sound.samplesPerSecond;
    // Rounding down may leave nothing, as with one frame going from 96000 to 8000, so at least one
    // frame is made.
    const size_t decodedFrames = std::max<size_t>(1, frames * uint64_t{rate} / from);
    std::vector<int16_t> decoded(decodedFrames * channels);
    for (size_t i = 0; i < decodedFrames; ++i) {
        // Frame i lies at source frame i * from / rate: between two samples, or on the last one.
        const uint64_t position = i * from;
        // Going from 8000 to 16000, two frames become four. The last has position 24000, so before
        // is 1 and after is held at 1 too: the final sample is repeated instead of reading past
        // the end.
        const size_t before = std::min<size_t>(position / rate, frames - 1);
        const size_t after = std::min(before + 1, frames - 1);
        const auto weight = static_cast<int64_t>(position % rate);
        for (int c = 0; c < channels; ++c) {
            // For one output channel a stereo sound gives its channel 0 alone; the two are not
            // mixed.
            const int channel = c % sound.channels;
            const int64_t a = Sample(sound, before, channel);
            const int64_t b = Sample(sound, after, channel);
            // The product needs 64 bits: a step of 65535 times a weight near 96000 exceeds 32. As
            // weight is below rate, the result stays between a and b and fits 16 bits.
            decoded[i * channels + c] = static_cast<int16_t>(a + (b - a) * weight / static_cast<int64_t>(rate));
        }
    }
    return decoded;
}

}  // namespace plat
