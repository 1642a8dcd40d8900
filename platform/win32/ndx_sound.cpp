// The kit's sound device and samples over DirectSound, one secondary buffer per copy of a
// sample (the first one filled, the others its duplicates).
#include <algorithm>
#include <vector>

#include "files.h"
#include "internal.h"
#include "ndx.h"
#include "wave.h"
// after windows.h, which they need
#include <mmsystem.h>
#include <dsound.h>

namespace {
// The one DirectSound device of the program, opened by NDX_Sound::Create. Its buffers
// go with it; the generation tells a sample whose device has gone not to touch them.
IDirectSound* SoundDevice = nullptr;
// Counts the devices closed so far, so a sample can tell the device it was loaded on from a later
// one.
int DeviceGeneration = 0;

void CloseSoundDevice()
{
    if (SoundDevice)
        SoundDevice->Release();
    SoundDevice = nullptr;
    ++DeviceGeneration;
}

constexpr int Failed = 1;
}  // namespace

NDX_Sound::NDX_Sound() = default;

NDX_Sound::~NDX_Sound()
{
    // A Create refused because another object holds the device leaves opened_ false, so destroying
    // that object does not close the device under the other's samples.
    if (opened_)
        CloseSoundDevice();
}

int NDX_Sound::Create(plat::Form* window)
{
    if (opened_)
        return 0;
    // One device at a time: a second object is refused until the first has closed its own.
    if (!window || SoundDevice)
        return Failed;
    if (FAILED(DirectSoundCreate(nullptr, &SoundDevice, nullptr))) {
        SoundDevice = nullptr;
        return Failed;
    }
    if (FAILED(SoundDevice->SetCooperativeLevel(window->window, DSSCL_NORMAL))) {
        // Closing also sets SoundDevice back to null, without which the check above would refuse
        // every later Create.
        CloseSoundDevice();
        return Failed;
    }
    opened_ = true;
    return 0;
}

struct NDX_Sample::Voices {
    std::vector<IDirectSoundBuffer*> buffers;  // one per copy
    int generation = DeviceGeneration;

    // A non-null device is not enough. A sample loaded at generation 0 stays dead after the device
    // is closed and another opened, because the count is then 1.
    bool Live() const { return SoundDevice && generation == DeviceGeneration; }

    ~Voices()
    {
        if (Live())
            for (IDirectSoundBuffer* buffer : buffers)
                buffer->Release();
    }
};

NDX_Sample::NDX_Sample() = default;
NDX_Sample::~NDX_Sample() = default;

int NDX_Sample::Load(NDX_Sound* sound, const std::string& path, int copies)
{
    // The old sound goes first, so after a failed load the sample is empty: Copies gives 0 and
    // Play fails.
    voices_.reset();
    std::string bytes, reason;
    if (plat::ReadFileStart(path, plat::MaxDataFileBytes, bytes, reason) != plat::ReadResult::Read)
        return Failed;
    return LoadMemory(sound, bytes.data(), bytes.size(), copies);
}

int NDX_Sample::LoadMemory(NDX_Sound* sound, const void* data, size_t size, int copies)
{
    voices_.reset();
    plat::WaveSound wave;
    std::string error;
    // The order matters: sampleBytes means something only once ParseWave has succeeded, and its
    // upper limit keeps the cast to DWORD below from cutting it.
    if (!sound || !sound->Opened() || !SoundDevice || !plat::ParseWave(data, size, wave, error) ||
        wave.sampleBytes > DSBSIZE_MAX)
        return Failed;

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = wave.channels;
    format.nSamplesPerSec = wave.samplesPerSecond;
    format.wBitsPerSample = wave.bitsPerSample;
    format.nBlockAlign = wave.blockAlign;
    // For example, 22050 samples a second in blocks of 4 bytes (16-bit stereo) make 88200 bytes a
    // second.
    format.nAvgBytesPerSec = wave.samplesPerSecond * wave.blockAlign;
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    // Global focus: the sounds go on while the console window has the keyboard.
    description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    // DirectSound refuses buffers under DSBSIZE_MIN, so a shorter sound gets a buffer of that size
    // and silence fills the rest.
    description.dwBufferBytes = static_cast<DWORD>(std::max<size_t>(wave.sampleBytes, DSBSIZE_MIN));
    description.lpwfxFormat = &format;

    // Held locally until every copy exists: an early return destroys it, which releases the
    // buffers made so far.
    auto voices = std::make_unique<Voices>();
    IDirectSoundBuffer* first = nullptr;
    if (FAILED(SoundDevice->CreateSoundBuffer(&description, &first, nullptr)))
        return Failed;
    voices->buffers.push_back(first);
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (FAILED(first->Lock(0, description.dwBufferBytes, &part1, &bytes1, &part2, &bytes2, 0)))
        return Failed;
    // 8-bit PCM is unsigned with its middle at 0x80; wider samples are signed and rest at 0.
    const uint8_t silence = wave.bitsPerSample == 8 ? 0x80 : 0;
    std::fill_n(static_cast<uint8_t*>(part1), bytes1, silence);
    std::copy_n(wave.samples, std::min<size_t>(wave.sampleBytes, bytes1), static_cast<uint8_t*>(part1));
    first->Unlock(part1, bytes1, part2, bytes2);

    // With copies at 3 this adds two duplicates, which share the first buffer's sound memory; 0 or
    // less still leaves the one buffer.
    for (int copy = 1; copy < std::max(copies, 1); ++copy) {
        IDirectSoundBuffer* duplicate = nullptr;
        if (FAILED(SoundDevice->DuplicateSoundBuffer(first, &duplicate)))
            return Failed;
        voices->buffers.push_back(duplicate);
    }
    voices_ = std::move(voices);
    return 0;
}

int NDX_Sample::Play(int volume, int* index)
{
    if (!voices_ || !voices_->Live())
        return Failed;
    // Takes the first copy that is not sounding; its position in the list goes to index, which is
    // written only on success.
    for (size_t i = 0; i < voices_->buffers.size(); ++i) {
        IDirectSoundBuffer* buffer = voices_->buffers[i];
        DWORD status = 0;
        if (FAILED(buffer->GetStatus(&status)) || (status & DSBSTATUS_PLAYING))
            continue;
        buffer->SetCurrentPosition(0);
        buffer->SetVolume(std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX));
        // Without the looping flag the buffer stops by itself at its end, which frees the copy for
        // a later Play.
        if (FAILED(buffer->Play(0, 0, 0)))
            return Failed;
        if (index)
            *index = static_cast<int>(i);
        return 0;
    }
    return Failed;  // every copy is sounding
}

int NDX_Sample::Copies() const
{
    return voices_ ? static_cast<int>(voices_->buffers.size()) : 0;
}
