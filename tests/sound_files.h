// WAVE files made for the tests, and the table of good and broken sound files that the
// shared reader, the SDL kit (through the disk audio driver) and the Windows kit each take.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

inline std::string Chunk(const std::string& id, const std::string& body)
{
    std::string out = id + Le(static_cast<uint32_t>(body.size()), 4) + body;
    if (body.size() % 2)
        out.push_back('\0');
    return out;
}

inline std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    return Chunk("fmt ", Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * block, 4) + Le(block, 2) + Le(bits, 2));
}

inline std::string Riff(const std::string& chunks)
{
    return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

constexpr int16_t SoundLevel = 1024;  // every sample of a test sound; 8-bit samples hold it too

// frames samples of every channel at SoundLevel.
inline std::string Samples(uint16_t channels, uint16_t bits, size_t frames)
{
    const std::string sample = bits == 8 ? std::string(1, static_cast<char>(128 + SoundLevel / 256))
                                         : Le(static_cast<uint16_t>(SoundLevel), 2);
    std::string out;
    for (size_t i = 0; i < frames * channels; ++i)
        out += sample;
    return out;
}

// A PCM sound of frames frames; bits that are not 8 or 16 get their bytes all the same.
inline std::string Pcm(uint16_t channels, uint32_t rate, uint16_t bits, size_t frames, const std::string& before = "")
{
    const std::string samples = bits == 8 || bits == 16 ? Samples(channels, bits, frames)
                                                        : std::string(frames * channels * bits / 8, '\x10');
    return Riff(Format(1, channels, rate, bits) + before + Chunk("data", samples));
}

struct SoundFile {
    std::string name;
    std::string bytes;
    bool good;
    uint32_t rate;  // of a good file
    size_t frames;  // of a good file
};

// A tenth of a second at rate, at least one frame.
inline size_t TenthOf(uint32_t rate)
{
    return std::max<size_t>(1, rate / 10);
}

inline std::vector<SoundFile> SoundFiles()
{
    std::vector<SoundFile> files = {
        {"6 KB at 1 Hz", Pcm(1, 1, 16, 3000), false, 0, 0},
        {"100 KB at 1 Hz", Pcm(1, 1, 16, 50000), false, 0, 0},
        {"no channels", Pcm(0, 22050, 16, 100), false, 0, 0},
        {"three channels", Pcm(3, 22050, 16, 100), false, 0, 0},
        {"12 bits", Pcm(1, 22050, 12, 100), false, 0, 0},
        {"24 bits", Pcm(2, 22050, 24, 100), false, 0, 0},
        {"data chunk larger than the file",
         Riff(Format(1, 1, 22050, 16) + "data" + Le(1000000, 4) + Samples(1, 16, 100)), false, 0, 0},
        {"longer than a minute", Pcm(1, 8000, 8, 8000 * 61), false, 0, 0},
        {"a minute long", Pcm(1, 8000, 8, 8000 * 60), true, 8000, 8000 * 60},
        {"odd-sized chunk before the data", Pcm(2, 22050, 16, 2205, Chunk("LIST", "odd")), true, 22050, 2205},
        {"mono 8 bits", Pcm(1, 11025, 8, 1102), true, 11025, 1102},
        {"stereo 16 bits at the device's rate", Pcm(2, 44100, 16, 4410), true, 44100, 4410},
    };
    for (uint32_t rate : {0u, 1u, 7999u, 8000u, 96000u, 96001u, 4294967295u}) {
        const bool good = rate >= 8000 && rate <= 96000;
        files.push_back({"rate " + std::to_string(rate), Pcm(1, rate, 16, std::min<size_t>(TenthOf(rate), 2000)),
                         good, rate, std::min<size_t>(TenthOf(rate), 2000)});
    }
    // Cut at every byte of its headers, and inside its first sample.
    const std::string whole = Pcm(1, 22050, 16, 10);
    for (size_t size = 0; size <= 45; ++size)
        files.push_back({"cut to " + std::to_string(size) + " bytes", whole.substr(0, size), false, 0, 0});
    return files;
}
