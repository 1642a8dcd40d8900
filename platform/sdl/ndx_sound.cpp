// The kit's sound device and samples over SDL_mixer. Each copy of a sample is a mixer
// channel of its own, so "is this copy sounding" is the channel's state. Without a
// device, or with a file that is not a WAVE file, everything is silent and harmless.
// The WAVE file is read and converted to the device's format here: SDL_mixer's own
// conversion overflows on sample rates far from the device's.
// SDL_mixer brings some fifteen codec libraries that the game never uses, and mapping them
// takes about as long as opening the window: the program does not link it, it is loaded
// when a device is first opened (at start-up on the sound's own thread).
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "files.h"
#include "ndx.h"
#include "wave.h"

namespace {
// The mixer's calls the kit makes.
struct MixerCalls {
    decltype(&Mix_OpenAudio) OpenAudio;
    decltype(&Mix_CloseAudio) CloseAudio;
    decltype(&Mix_QuerySpec) QuerySpec;
    decltype(&Mix_AllocateChannels) AllocateChannels;
    decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW;
    decltype(&Mix_FreeChunk) FreeChunk;
    decltype(&Mix_PlayChannel) PlayChannel;
    decltype(&Mix_HaltChannel) HaltChannel;
    decltype(&Mix_Playing) Playing;
    decltype(&Mix_Volume) Volume;
};

// Null when the library or one of its calls is missing: then no device opens. The calls are
// looked up in the program's global scope, where a library loaded before the mixer (a
// preloaded one) may stand in for them, as it could for a linked library's.
const MixerCalls* Mixer()
{
    static const MixerCalls* const loaded = []() -> const MixerCalls* {
        if (!dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_GLOBAL))
            return nullptr;
        static MixerCalls calls;
        bool found = true;
        const auto find = [&found](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(RTLD_DEFAULT, name));
            found = found && call;
        };
        find(calls.OpenAudio, "Mix_OpenAudio");
        find(calls.CloseAudio, "Mix_CloseAudio");
        find(calls.QuerySpec, "Mix_QuerySpec");
        find(calls.AllocateChannels, "Mix_AllocateChannels");
        find(calls.QuickLoad_RAW, "Mix_QuickLoad_RAW");
        find(calls.FreeChunk, "Mix_FreeChunk");
        find(calls.PlayChannel, "Mix_PlayChannel");
        find(calls.HaltChannel, "Mix_HaltChannel");
        find(calls.Playing, "Mix_Playing");
        find(calls.Volume, "Mix_Volume");
        return found ? &calls : nullptr;
    }();
    return loaded;
}

// Changes whenever the mixer is opened or closed, so that a sample loaded for an earlier
// device, or one whose sound object has gone, stays silent.
int MixerGeneration = 0;
bool MixerOpen = false;
// Plain data, which no static destructor takes away: a sample that outlives the shut-down
// (a program that ends without it) still gives its channels back here as it goes.
constexpr int MaxChannels = 256;
bool ChannelTaken[MaxChannels] = {};
int ChannelsAllocated = 0;

// -1 when every channel is taken.
int TakeChannel()
{
    for (int i = 0; i < ChannelsAllocated; ++i)
        if (!ChannelTaken[i]) {
            ChannelTaken[i] = true;
            return i;
        }
    if (ChannelsAllocated == MaxChannels)
        return -1;
    ChannelTaken[ChannelsAllocated] = true;
    Mixer()->AllocateChannels(++ChannelsAllocated);
    return ChannelsAllocated - 1;
}

// Without a sound card ALSA explains every failed open on standard error, eight lines a
// try; the game says in one line that it plays silently. ALSA's error handler is quieted
// only around the open, and only in the ALSA that SDL has already loaded.
class QuietAlsa {
public:
    QuietAlsa()
    {
        library_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
        if (library_)
            setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        if (setHandler_)
            setHandler_(Ignore);
    }
    ~QuietAlsa()
    {
        if (setHandler_)
            setHandler_(nullptr);  // ALSA's own again
        if (library_)
            dlclose(library_);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    using Handler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
    using SetHandler = int (*)(Handler);
    static void Ignore(const char*, int, const char*, int, const char*, ...) {}
    void* library_ = nullptr;
    SetHandler setHandler_ = nullptr;
};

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
        Mixer()->CloseAudio();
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
    const MixerCalls* mixer = Mixer();
    if (!mixer)
        return 1;
    if (!audioUp_ && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 1;
    audioUp_ = true;
    const QuietAlsa quiet;
    for (int rate : {44100, 22050}) {
        if (mixer->OpenAudio(rate, AUDIO_S16SYS, 2, 1024) == 0) {
            opened_ = MixerOpen = true;
            ++MixerGeneration;
            std::fill(std::begin(ChannelTaken), std::end(ChannelTaken), false);
            ChannelsAllocated = 0;
            mixer->AllocateChannels(0);
            return 0;
        }
    }
    return 1;
}

struct NDX_Sample::Voices {
    std::vector<int16_t> samples;  // in the device's format; the chunk plays them in place
    Mix_Chunk* chunk = nullptr;
    std::vector<int> channels;  // one per copy
    int generation = 0;

    bool Live() const { return MixerOpen && generation == MixerGeneration; }

    ~Voices()
    {
        if (Live())
            for (int channel : channels) {
                Mixer()->HaltChannel(channel);
                ChannelTaken[channel] = false;
            }
        if (chunk)
            Mixer()->FreeChunk(chunk);  // safe also after the device closed
    }
};

NDX_Sample::NDX_Sample() = default;
NDX_Sample::~NDX_Sample() = default;

int NDX_Sample::Load(NDX_Sound* sound, const std::string& path, int copies)
{
    voices_.reset();
    std::string bytes, reason;
    if (!sound || !sound->Opened() ||
        plat::ReadFileStart(path, plat::MaxDataFileBytes, bytes, reason) != plat::ReadResult::Read)
        return 1;
    return LoadMemory(sound, bytes.data(), bytes.size(), copies);
}

int NDX_Sample::LoadMemory(NDX_Sound* sound, const void* data, size_t size, int copies)
{
    voices_.reset();
    plat::WaveSound wave;
    std::string error;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!sound || !sound->Opened() || !plat::ParseWave(data, size, wave, error) ||
        !Mixer()->QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || channels < 1)
        return 1;
    auto voices = std::make_unique<Voices>();
    voices->samples = plat::DecodeWave(wave, static_cast<uint32_t>(rate), channels);
    voices->chunk = Mixer()->QuickLoad_RAW(reinterpret_cast<Uint8*>(voices->samples.data()),
                                      static_cast<Uint32>(voices->samples.size() * sizeof(int16_t)));
    if (!voices->chunk)
        return 1;
    voices->generation = MixerGeneration;
    for (int i = 0; i < std::max(copies, 1); ++i) {
        const int channel = TakeChannel();
        if (channel < 0)
            break;
        voices->channels.push_back(channel);
    }
    if (voices->channels.empty())
        return 1;
    voices_ = std::move(voices);
    return 0;
}

int NDX_Sample::Play(int volume, int* index)
{
    if (!voices_ || !voices_->Live())
        return 1;
    const std::vector<int>& channels = voices_->channels;
    for (size_t i = 0; i < channels.size(); ++i) {
        if (Mixer()->Playing(channels[i]))
            continue;
        Mixer()->Volume(channels[i], MixVolume(volume));
        if (Mixer()->PlayChannel(channels[i], voices_->chunk, 0) < 0)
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
