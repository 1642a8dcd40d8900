// The kit's sound device and samples over SDL_mixer. Each copy of a sample is a mixer
// channel of its own, so "is this copy sounding" is the channel's state. Without a
// device, or with a file that is not a WAVE file, everything is silent and harmless.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ndx.h"

namespace {
// Changes whenever the mixer is opened or closed, so that a sample loaded for an earlier
// device, or one whose sound object has gone, stays silent.
int MixerGeneration = 0;
bool MixerOpen = false;
std::vector<bool> ChannelTaken;

int TakeChannel()
{
    for (size_t i = 0; i < ChannelTaken.size(); ++i)
        if (!ChannelTaken[i]) {
            ChannelTaken[i] = true;
            return static_cast<int>(i);
        }
    ChannelTaken.push_back(true);
    Mix_AllocateChannels(static_cast<int>(ChannelTaken.size()));
    return static_cast<int>(ChannelTaken.size()) - 1;
}

uint32_t Le32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// RIFF, "WAVE", and both a "fmt " and a "data" chunk within the bytes.
bool IsWave(const uint8_t* data, size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool format = false, samples = false;
    for (size_t at = 12; at + 8 <= size;) {
        const uint32_t length = Le32(data + at + 4);
        if (length > size - at - 8)
            return false;  // a chunk that claims more than the file holds
        format |= std::memcmp(data + at, "fmt ", 4) == 0;
        samples |= std::memcmp(data + at, "data", 4) == 0;
        at += 8 + static_cast<size_t>(length) + (length & 1);  // chunks are padded to even sizes
    }
    return format && samples;
}

// Hundredths of a decibel (0 = full level) to the mixer's 0 .. 128; above 0 is full level.
int MixVolume(int volume)
{
    const double decibels = std::min(volume, 0) / 100.0;
    return static_cast<int>(std::lround(std::pow(10.0, decibels / 20.0) * MIX_MAX_VOLUME));
}
}  // namespace

NDX_Sound::NDX_Sound() = default;

NDX_Sound::~NDX_Sound()
{
    if (opened_) {
        Mix_CloseAudio();
        MixerOpen = false;
        ++MixerGeneration;
    }
    if (audioUp_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The audio subsystem stays up while this object lives, also when no device opened: taking
// it down waits for SDL's device watcher, a tenth of a second that start-up need not spend.
int NDX_Sound::Create(plat::Form*)
{
    if (opened_ || MixerOpen)
        return 1;  // one device for the program
    if (!audioUp_ && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 1;
    audioUp_ = true;
    for (int rate : {44100, 22050}) {
        if (Mix_OpenAudio(rate, AUDIO_S16SYS, 2, 1024) == 0) {
            opened_ = MixerOpen = true;
            ++MixerGeneration;
            ChannelTaken.clear();
            Mix_AllocateChannels(0);
            return 0;
        }
    }
    return 1;
}

struct NDX_Sample::Voices {
    Mix_Chunk* chunk = nullptr;
    std::vector<int> channels;  // one per copy
    int generation = 0;

    bool Live() const { return MixerOpen && generation == MixerGeneration; }

    ~Voices()
    {
        if (Live())
            for (int channel : channels) {
                Mix_HaltChannel(channel);
                ChannelTaken[channel] = false;
            }
        Mix_FreeChunk(chunk);  // safe also after the device closed
    }
};

NDX_Sample::NDX_Sample() = default;
NDX_Sample::~NDX_Sample() = default;

int NDX_Sample::Load(NDX_Sound* sound, const std::string& path, int copies)
{
    voices_.reset();
    std::error_code failure;
    if (!sound || !sound->Opened() || !std::filesystem::is_regular_file(path, failure))
        return 1;  // also a device or a folder: reading one whole might never end
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return LoadMemory(sound, bytes.data(), bytes.size(), copies);
}

int NDX_Sample::LoadMemory(NDX_Sound* sound, const void* data, size_t size, int copies)
{
    voices_.reset();
    if (!sound || !sound->Opened() || !data || size > INT32_MAX || !IsWave(static_cast<const uint8_t*>(data), size))
        return 1;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
    if (!chunk)
        return 1;
    voices_ = std::make_unique<Voices>();
    voices_->chunk = chunk;
    voices_->generation = MixerGeneration;
    for (int i = 0; i < std::max(copies, 1); ++i)
        voices_->channels.push_back(TakeChannel());
    return 0;
}

int NDX_Sample::Play(int volume, int* index)
{
    if (!voices_ || !voices_->Live())
        return 1;
    const std::vector<int>& channels = voices_->channels;
    for (size_t i = 0; i < channels.size(); ++i) {
        if (Mix_Playing(channels[i]))
            continue;
        Mix_Volume(channels[i], MixVolume(volume));
        if (Mix_PlayChannel(channels[i], voices_->chunk, 0) < 0)
            return 1;
        if (index)
            *index = static_cast<int>(i);
        return 0;
    }
    return 1;  // every copy is sounding
}

int NDX_Sample::Copies() const
{
    return voices_ ? static_cast<int>(voices_->channels.size()) : 0;
}
