// The WAVE reader every platform uses: what it takes (PCM in a RIFF WAVE file, chunks in
// any order before the samples, odd chunks padded) and what it refuses, and the decoder
// that turns what it takes into the device's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sound_files.h"
#include "wave.h"

namespace {

const std::string Bytes8 = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

// Whether the samples the reader points to lie in the file it read; only then may a test
// read them.
testing::AssertionResult SamplesInside(const plat::WaveSound& sound, const std::string& file)
{
    const auto begin = reinterpret_cast<uintptr_t>(file.data()), at = reinterpret_cast<uintptr_t>(sound.samples);
    if (at >= begin && sound.sampleBytes <= file.size() && at - begin <= file.size() - sound.sampleBytes)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << sound.sampleBytes << " bytes of samples outside the file's " << file.size();
}

TEST(WaveTest, PcmSoundsAreReadWithTheirFormatAndSamples)
{
    struct Case {
        const char* name;
        std::string file;
        uint16_t channels, bits;
        size_t sampleBytes;
    };
    const Case cases[] = {
        {"mono 16 bits", Riff(Format(1, 1, 22050, 16) + Chunk("data", Bytes8)), 1, 16, 8},
        {"stereo 8 bits", Riff(Format(1, 2, 11025, 8) + Chunk("data", Bytes8)), 2, 8, 8},
        {"odd chunk padded before the data",
         Riff(Format(1, 1, 22050, 16) + Chunk("LIST", "abc") + Chunk("data", Bytes8)), 1, 16, 8},
        {"half a block at the end dropped",
         Riff(Format(1, 2, 22050, 16) + Chunk("data", Bytes8.substr(0, 6))), 2, 16, 4},
        {"RIFF size claiming more than there is",
         "RIFF" + Le(100000, 4) + "WAVE" + Format(1, 1, 8000, 8) + Chunk("data", Bytes8), 1, 8, 8},
    };
    for (const Case& c : cases) {
        plat::WaveSound sound;
        std::string error;
        ASSERT_TRUE(plat::ParseWave(c.file.data(), c.file.size(), sound, error)) << c.name << ": " << error;
        EXPECT_EQ(sound.channels, c.channels) << c.name;
        EXPECT_EQ(sound.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(sound.blockAlign, c.channels * c.bits / 8) << c.name;
        EXPECT_EQ(sound.sampleBytes, c.sampleBytes) << c.name;
        ASSERT_TRUE(SamplesInside(sound, c.file)) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sound.samples), sound.sampleBytes),
                  Bytes8.substr(0, c.sampleBytes))
            << c.name;
    }
}

TEST(WaveTest, AnythingElseIsRefusedWithAReason)
{
    struct Case {
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"", "not a RIFF WAVE file"},
        {"RIFF" + Le(4, 4) + "AVI ", "not a RIFF WAVE file"},
        {"ID3\x03 an mp3 file", "not a RIFF WAVE file"},
        {Riff(Format(3, 1, 22050, 32) + Chunk("data", Bytes8)), "not PCM"},
        {Riff(Format(1, 6, 22050, 16) + Chunk("data", Bytes8)), "mono or stereo"},
        {Riff(Format(1, 1, 22050, 12) + Chunk("data", Bytes8)), "8 or 16 bits"},
        {Riff(Format(1, 1, 0, 16) + Chunk("data", Bytes8)), "sample rate"},
        {Pcm(1, 8000, 8, 8000 * 60 + 1), "longer than a minute"},
        {Riff(Chunk("fmt ", "short")), "too short"},
        {Riff(Chunk("fmt ", Format(1, 1, 22050, 16).substr(8, 15)) + Chunk("data", Bytes8)), "too short"},
        {Riff(Chunk("fmt ", Le(1, 2) + Le(1, 2) + Le(22050, 4) + Le(88200, 4) + Le(4, 2) + Le(16, 2)) +
              Chunk("data", Bytes8)),
         "block size"},
        {Riff(Chunk("data", Bytes8) + Format(1, 1, 22050, 16)), "before the fmt chunk"},
        {Riff(Format(1, 1, 22050, 16)), "no data chunk"},
        {Riff(Chunk("LIST", "abcd")), "no fmt chunk"},
        {Riff(Format(1, 1, 22050, 16) + Chunk("data", "")), "no samples"},
        {Riff(Format(1, 1, 22050, 16) + "data" + Le(1000, 4) + Bytes8), "past the end"},
    };
    for (const Case& c : cases) {
        plat::WaveSound sound;
        std::string error;
        EXPECT_FALSE(plat::ParseWave(c.file.data(), c.file.size(), sound, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "wanted \"" << c.reason << "\", got \"" << error << "\"";
    }
}

}  // namespace

TEST(WaveTest, TableOfGoodAndBrokenFiles)
{
    for (const SoundFile& file : SoundFiles()) {
        SCOPED_TRACE(file.name);
        plat::WaveSound sound;
        std::string error;
        ASSERT_EQ(plat::ParseWave(file.bytes.data(), file.bytes.size(), sound, error), file.good) << error;
        if (!file.good) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(SamplesInside(sound, file.bytes));
        // Decoded for the device: exactly the frames its rate gives, at the level it holds.
        const std::vector<int16_t> decoded = plat::DecodeWave(sound, 44100, 2);
        EXPECT_EQ(decoded.size(), std::max<size_t>(1, file.frames * 44100 / file.rate) * 2);
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), SoundLevel), static_cast<long>(decoded.size()));
    }
}

// Nothing when the file is not read as it should be: only a sound the reader took is decoded.
std::vector<int16_t> Decoded(const std::string& file, uint32_t rate, int channels)
{
    plat::WaveSound sound;
    std::string error;
    const bool read = plat::ParseWave(file.data(), file.size(), sound, error);
    EXPECT_TRUE(read) << error;
    const testing::AssertionResult inside = SamplesInside(sound, file);
    EXPECT_TRUE(inside);
    return read && inside ? plat::DecodeWave(sound, rate, channels) : std::vector<int16_t>();
}

TEST(DecodeWave, ResamplesAlongStraightLinesIntoTheDevicesChannels)
{
    using Samples16 = std::vector<int16_t>;
    const std::string mono = Riff(Format(1, 1, 8000, 16) + Chunk("data", Le(0, 2) + Le(1000, 2)));
    const std::string stereo = Riff(Format(1, 2, 96000, 16) + Chunk("data", Le(1, 2) + Le(2, 2) + Le(3, 2) + Le(4, 2) +
                                                                       Le(5, 2) + Le(6, 2) + Le(7, 2) + Le(8, 2)));
    const std::string eight = Riff(Format(1, 1, 22050, 8) + Chunk("data", std::string("\x80\xff\x00", 3)));
    // Twice the rate: a sample half-way between each two, the last one held.
    EXPECT_EQ(Decoded(mono, 16000, 1), (Samples16{0, 500, 1000, 1000}));
    // A mono sound goes to every channel of the device.
    EXPECT_EQ(Decoded(mono, 8000, 2), (Samples16{0, 0, 1000, 1000}));
    // Half the rate: every other frame, channels kept apart.
    EXPECT_EQ(Decoded(stereo, 48000, 2), (Samples16{1, 2, 5, 6}));
    // 8-bit samples are unsigned around 128.
    EXPECT_EQ(Decoded(eight, 22050, 1), (Samples16{0, 127 * 256, -128 * 256}));
}
