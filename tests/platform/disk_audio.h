// What the process plays, recorded into a file by SDL's disk audio driver while the object
// lives: stereo 16-bit samples at the device's rate, written as the device plays them.
#pragma once
#include <SDL2/SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "application.h"

class DiskAudio {
public:
    explicit DiskAudio(std::string path) : path_(std::move(path))
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    }
    ~DiskAudio()
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    // Waits, while the device is open, until the recording holds the given seconds of sound
    // beyond what it held when called: what was played before then has been mixed. A
    // stalled process only makes it wait longer. False after half a minute without them.
    bool WaitFor(double seconds) const
    {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        if (!Mix_QuerySpec(&rate, &format, &channels))
            return false;
        // The driver writes through a stdio buffer: up to a buffer of it is not in the file yet.
        const long long wanted = Size() + static_cast<long long>(seconds * rate) * channels * 2 + BUFSIZ;
        const double deadline = plat::AppClockSeconds() + 30;
        while (Size() < wanted) {
            if (plat::AppClockSeconds() > deadline)
                return false;
            plat::AppSleep(0.01);
        }
        return true;
    }
    // Everything recorded; complete once the device is closed.
    std::vector<int16_t> Samples() const
    {
        std::ifstream file(path_, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    int Loudest() const
    {
        int loudest = 0;
        for (int16_t sample : Samples())
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        return loudest;
    }

private:
    long long Size() const
    {
        struct stat info;
        return stat(path_.c_str(), &info) == 0 ? info.st_size : 0;
    }

    std::string path_;
};
