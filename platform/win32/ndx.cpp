// The kit over Windows: the frame timer on the performance counter, the display mode
// through ChangeDisplaySettings, and the sounds through DirectSound, one secondary
// buffer per copy of a sample (the first one filled, the others its duplicates).
#include "ndx.h"

#include <algorithm>
#include <vector>

#include "files.h"
#include "internal.h"
#include "wave.h"
// after windows.h, which they need
#include <mmsystem.h>
#include <dsound.h>

namespace {
unsigned long long CounterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart);
}

// The one DirectSound device of the program, opened by NDX_Sound::Create. Its buffers
// go with it; the generation tells a sample whose device has gone not to touch them.
IDirectSound* SoundDevice = nullptr;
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

NDX_Timer::NDX_Timer()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = static_cast<double>(frequency.QuadPart);
    reference_ = CounterNow();
}

void NDX_Timer::Reset()
{
    reference_ = CounterNow();
}

double NDX_Timer::Elapsed(double scale)
{
    const unsigned long long now = CounterNow();
    const double seconds = static_cast<double>(now - reference_) / frequency_;
    reference_ = now;
    return seconds * scale;
}

NDX_Screen::NDX_Screen() = default;

NDX_Screen::~NDX_Screen()
{
    if (!fullScreen_)
        return;
    ChangeDisplaySettingsA(nullptr, 0);  // back to the desktop mode
    if (plat::FormAlive(window_))
        SetWindowPos(window_->window, nullptr, savedLeft_, savedTop_, savedWidth_, savedHeight_,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

int NDX_Screen::CreateDirectDraw()
{
    opened_ = true;
    return 0;
}

// The mode is tried first, so that a display that cannot take it is left alone.
int NDX_Screen::SetMode(int flags, plat::Form* window, int width, int height, int bitsPerPixel)
{
    if (!opened_ || flags != 0 || fullScreen_ || !plat::FormAlive(window))
        return Failed;
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (ChangeDisplaySettingsA(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
        return Failed;
    RECT saved = {};
    GetWindowRect(window->window, &saved);  // before Windows moves it to fit the new mode
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
        return Failed;
    savedLeft_ = saved.left;
    savedTop_ = saved.top;
    savedWidth_ = saved.right - saved.left;
    savedHeight_ = saved.bottom - saved.top;
    window_ = window;
    fullScreen_ = true;
    SetWindowPos(window->window, HWND_TOP, 0, 0, width, height, SWP_NOACTIVATE);
    return 0;
}

int NDX_Input::Create(void*, plat::Form*)
{
    return 0;  // the game reads keys and mouse through its windows
}

NDX_Sound::NDX_Sound() = default;

NDX_Sound::~NDX_Sound()
{
    if (opened_)
        CloseSoundDevice();
}

int NDX_Sound::Create(plat::Form* window)
{
    if (opened_)
        return 0;
    if (!window || SoundDevice)
        return Failed;
    if (FAILED(DirectSoundCreate(nullptr, &SoundDevice, nullptr))) {
        SoundDevice = nullptr;
        return Failed;
    }
    if (FAILED(SoundDevice->SetCooperativeLevel(window->window, DSSCL_NORMAL))) {
        CloseSoundDevice();
        return Failed;
    }
    opened_ = true;
    return 0;
}

struct NDX_Sample::Voices {
    std::vector<IDirectSoundBuffer*> buffers;  // one per copy
    int generation = DeviceGeneration;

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
    if (!sound || !sound->Opened() || !SoundDevice || !plat::ParseWave(data, size, wave, error) ||
        wave.sampleBytes > DSBSIZE_MAX)
        return Failed;

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = wave.channels;
    format.nSamplesPerSec = wave.samplesPerSecond;
    format.wBitsPerSample = wave.bitsPerSample;
    format.nBlockAlign = wave.blockAlign;
    format.nAvgBytesPerSec = wave.samplesPerSecond * wave.blockAlign;
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    // Global focus: the sounds go on while the console window has the keyboard.
    description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    description.dwBufferBytes = static_cast<DWORD>(std::max<size_t>(wave.sampleBytes, DSBSIZE_MIN));
    description.lpwfxFormat = &format;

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
    const uint8_t silence = wave.bitsPerSample == 8 ? 0x80 : 0;
    std::fill_n(static_cast<uint8_t*>(part1), bytes1, silence);
    std::copy_n(wave.samples, std::min<size_t>(wave.sampleBytes, bytes1), static_cast<uint8_t*>(part1));
    first->Unlock(part1, bytes1, part2, bytes2);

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
    for (size_t i = 0; i < voices_->buffers.size(); ++i) {
        IDirectSoundBuffer* buffer = voices_->buffers[i];
        DWORD status = 0;
        if (FAILED(buffer->GetStatus(&status)) || (status & DSBSTATUS_PLAYING))
            continue;
        buffer->SetCurrentPosition(0);
        buffer->SetVolume(std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX));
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
