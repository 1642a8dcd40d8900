// The game's own WAVE reader: what it takes (PCM in a RIFF WAVE file, chunks in any
// order before the samples, odd chunks padded) and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "wave.h"

namespace {

std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::string Chunk(const std::string& id, const std::string& body)
{
    std::string out = id + Le(static_cast<uint32_t>(body.size()), 4) + body;
    if (body.size() % 2)
        out.push_back('\0');
    return out;
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    return Chunk("fmt ", Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * block, 4) + Le(block, 2) + Le(bits, 2));
}

std::string Riff(const std::string& chunks)
{
    return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

const std::string Samples = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

TEST(WaveTest, PcmSoundsAreReadWithTheirFormatAndSamples)
{
    struct Case {
        const char* name;
        std::string file;
        uint16_t channels, bits;
        size_t sampleBytes;
    };
    const Case cases[] = {
        {"mono 16 bits", Riff(Format(1, 1, 22050, 16) + Chunk("data", Samples)), 1, 16, 8},
        {"stereo 8 bits", Riff(Format(1, 2, 11025, 8) + Chunk("data", Samples)), 2, 8, 8},
        {"odd chunk padded before the data",
         Riff(Format(1, 1, 22050, 16) + Chunk("LIST", "abc") + Chunk("data", Samples)), 1, 16, 8},
        {"half a block at the end dropped",
         Riff(Format(1, 2, 22050, 16) + Chunk("data", Samples.substr(0, 6))), 2, 16, 4},
        {"RIFF size claiming more than there is",
         "RIFF" + Le(100000, 4) + "WAVE" + Format(1, 1, 8000, 8) + Chunk("data", Samples), 1, 8, 8},
    };
    for (const Case& c : cases) {
        plat::WaveSound sound;
        std::string error;
        ASSERT_TRUE(plat::ParseWave(c.file.data(), c.file.size(), sound, error)) << c.name << ": " << error;
        EXPECT_EQ(sound.channels, c.channels) << c.name;
        EXPECT_EQ(sound.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(sound.blockAlign, c.channels * c.bits / 8) << c.name;
        EXPECT_EQ(sound.sampleBytes, c.sampleBytes) << c.name;
        ASSERT_NE(sound.samples, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sound.samples), sound.sampleBytes),
                  Samples.substr(0, c.sampleBytes))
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
        {Riff(Format(3, 1, 22050, 32) + Chunk("data", Samples)), "not PCM"},
        {Riff(Format(1, 6, 22050, 16) + Chunk("data", Samples)), "mono or stereo"},
        {Riff(Format(1, 1, 22050, 12) + Chunk("data", Samples)), "8 or 16 bits"},
        {Riff(Format(1, 1, 0, 16) + Chunk("data", Samples)), "sample rate"},
        {Riff(Chunk("fmt ", "short")), "too short"},
        {Riff(Chunk("data", Samples) + Format(1, 1, 22050, 16)), "before the fmt chunk"},
        {Riff(Format(1, 1, 22050, 16)), "no data chunk"},
        {Riff(Chunk("LIST", "abcd")), "no fmt chunk"},
        {Riff(Format(1, 1, 22050, 16) + Chunk("data", "")), "no samples"},
        {Riff(Format(1, 1, 22050, 16) + "data" + Le(1000, 4) + Samples), "past the end"},
    };
    for (const Case& c : cases) {
        plat::WaveSound sound;
        std::string error;
        EXPECT_FALSE(plat::ParseWave(c.file.data(), c.file.size(), sound, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "wanted \"" << c.reason << "\", got \"" << error << "\"";
    }
}

}  // namespace
