// The kit's sound through SDL's disk audio driver, which records what the mixer plays:
// copies that overlap add up, a copy too many stays silent, volumes follow the decibel
// scale, and a missing device or a file that is not a WAVE file changes nothing.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "disk_audio.h"
#include "ndx.h"
#include "sound_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

void PutTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(tag[i]));
}

// A stereo 16-bit WAVE file at 44100 Hz (the device's own format: nothing is resampled)
// holding one level for the given time.
Bytes Wave(int16_t level, double seconds, bool withData = true)
{
    const uint32_t frames = static_cast<uint32_t>(44100 * seconds);
    Bytes b;
    PutTag(b, "RIFF");
    Put(b, 4 + 24 + (withData ? 8 + frames * 4 : 0), 4);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put(b, 16, 4);
    Put(b, 1, 2);  // PCM
    Put(b, 2, 2);
    Put(b, 44100, 4);
    Put(b, 44100 * 4, 4);
    Put(b, 4, 2);
    Put(b, 16, 2);
    if (withData) {
        PutTag(b, "data");
        Put(b, frames * 4, 4);
        for (uint32_t i = 0; i < frames * 2; ++i)
            Put(b, static_cast<uint16_t>(level), 2);
    }
    return b;
}

std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("quorvel-" + std::to_string(getpid()) + "-" + name)).string();
}

TEST(Sound, OverlappingCopiesAddUpAndAFourthStaysSilent)
{
    DiskAudio audio(TempPath("audio.raw"));
    const Bytes wave = Wave(1000, 0.2);
    {
        NDX_Sound sound;
        ASSERT_EQ(sound.Create(nullptr), 0);
        NDX_Sample shot, blast;
        ASSERT_EQ(shot.LoadMemory(&sound, wave.data(), wave.size(), 3), 0);
        ASSERT_EQ(blast.LoadMemory(&sound, wave.data(), wave.size(), 3), 0);
        EXPECT_EQ(shot.Copies(), 3);
        for (int copy = 0; copy < 3; ++copy) {
            int index = -1;
            EXPECT_EQ(shot.Play(0, &index), 0);
            EXPECT_EQ(index, copy);
        }
        int index = -1;
        EXPECT_NE(shot.Play(0, &index), 0) << "a fourth copy while three sound";
        EXPECT_EQ(index, -1);
        ASSERT_TRUE(audio.WaitFor(0.3)) << "the recording stopped";  // all three have ended
        EXPECT_EQ(shot.Play(-10000, &index), 0) << "a copy is free again";
        EXPECT_EQ(index, 0);
        EXPECT_EQ(blast.Play(-10000, nullptr), 0) << "another sample has copies of its own";
        ASSERT_TRUE(audio.WaitFor(0.3)) << "the recording stopped";  // the silent copies are in it
    }
    EXPECT_EQ(audio.Loudest(), 3000);
}

TEST(Sound, VolumeIsInHundredthsOfADecibel)
{
    const struct {
        int volume;
        int loudest;
    } cases[] = {
        {0, 1000},
        {25, 1000},       // above full level is full level
        {-600, 500},      // -6 dB: half
        {-2000, 102},     // -20 dB: a tenth (13 of 128)
        {-10000, 0},      // silent
    };
    for (const auto& c : cases) {
        DiskAudio audio(TempPath("audio.raw"));
        {
            NDX_Sound sound;
            ASSERT_EQ(sound.Create(nullptr), 0);
            NDX_Sample sample;
            const Bytes wave = Wave(1000, 0.1);
            ASSERT_EQ(sample.LoadMemory(&sound, wave.data(), wave.size(), 1), 0);
            EXPECT_EQ(sample.Play(c.volume, nullptr), 0);
            ASSERT_TRUE(audio.WaitFor(0.2)) << "the recording stopped";
        }
        EXPECT_NEAR(audio.Loudest(), c.loudest, 1) << c.volume;
    }
}

TEST(Sound, FilesThatAreNotWaveFilesStaySilent)
{
    DiskAudio audio(TempPath("audio.raw"));
    const std::string text = "this is not a sound";
    Bytes avi = Wave(1000, 0.1);
    std::copy_n("AVI ", 4, avi.begin() + 8);
    Bytes truncated = Wave(1000, 0.1);
    truncated.resize(40);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"text", Bytes(text.begin(), text.end())},
        {"RIFF but not WAVE", avi},
        {"no data chunk", Wave(1000, 0.1, false)},
        {"cut off in the samples", truncated},
        {"empty", {}},
    };
    NDX_Sound sound;
    ASSERT_EQ(sound.Create(nullptr), 0);
    for (const auto& c : cases) {
        const std::string path = TempPath("sample.wav");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        NDX_Sample sample;
        EXPECT_NE(sample.Load(&sound, path, 3), 0) << c.name;
        EXPECT_NE(sample.Play(0, nullptr), 0) << c.name;
        EXPECT_EQ(sample.Copies(), 0) << c.name;
        std::filesystem::remove(path);
    }
    // Nothing but a regular file is read: not a device, a folder, or a pipe without a writer.
    const std::string fifo = TempPath("fifo.wav"), link = TempPath("zero.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", link);
    for (const std::string& path : {TempPath("missing.wav"), std::string("/dev/zero"), std::string("/tmp"), fifo, link}) {
        NDX_Sample notAFile;
        EXPECT_NE(notAFile.Load(&sound, path, 3), 0) << path;
        EXPECT_NE(notAFile.Play(0, nullptr), 0) << path;
    }
    std::filesystem::remove(fifo);
    std::filesystem::remove(link);
}

// Every good file of the table is heard at its level, resampled to the device's rate;
// every broken one (a 1 Hz rate among them, which SDL_mixer's own conversion overflows
// on) loads nothing and plays nothing.
TEST(Sound, TableOfGoodAndBrokenFiles)
{
    for (const SoundFile& file : SoundFiles()) {
        SCOPED_TRACE(file.name);
        DiskAudio audio(TempPath("audio.raw"));
        {
            NDX_Sound sound;
            ASSERT_EQ(sound.Create(nullptr), 0);
            NDX_Sample sample;
            EXPECT_EQ(sample.LoadMemory(&sound, file.bytes.data(), file.bytes.size(), 3) == 0, file.good);
            EXPECT_EQ(sample.Play(0, nullptr) == 0, file.good);
            if (file.good) {
                ASSERT_TRUE(audio.WaitFor(0.15)) << "the recording stopped";
            }
        }
        EXPECT_EQ(audio.Loudest(), file.good ? SoundLevel : 0);
    }
}

TEST(Sound, FileOfFewerThanOneCopyHasOne)
{
    DiskAudio audio(TempPath("audio.raw"));
    NDX_Sound sound;
    ASSERT_EQ(sound.Create(nullptr), 0);
    const std::string path = TempPath("fire.wav");
    const Bytes wave = Wave(1000, 0.05);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), wave.size());
    NDX_Sample sample;
    EXPECT_EQ(sample.Load(&sound, path, 0), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(sample.Copies(), 1);
    EXPECT_EQ(sample.Play(0, nullptr), 0);
    EXPECT_NE(sample.Play(0, nullptr), 0);
}

TEST(Sound, WithoutADeviceEverythingIsSilent)
{
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    NDX_Sound sound;
    EXPECT_NE(sound.Create(nullptr), 0);
    EXPECT_FALSE(sound.Opened());
    NDX_Sample sample;
    const Bytes wave = Wave(1000, 0.05);
    EXPECT_NE(sample.LoadMemory(&sound, wave.data(), wave.size(), 3), 0);
    EXPECT_NE(sample.Play(0, nullptr), 0);
    NDX_Sample unloaded;
    EXPECT_NE(unloaded.Play(0, nullptr), 0);
    EXPECT_NE(unloaded.Load(nullptr, "Data/Sounds/fire.wav", 3), 0);
    unsetenv("SDL_AUDIODRIVER");
}

// A driver that comes up but opens no device: the disk driver with a file it cannot write.
// The object stays silent and keeps the audio subsystem until it goes; the next one starts
// afresh with the driver then chosen.
TEST(Sound, ADeviceThatDoesNotOpenKeepsTheSubsystemUntilTheObjectGoes)
{
    const Bytes wave = Wave(1000, 0.05);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/audio.raw", 1);
    {
        NDX_Sound sound;
        EXPECT_NE(sound.Create(nullptr), 0);
        EXPECT_NE(sound.Create(nullptr), 0) << "asked again";
        EXPECT_FALSE(sound.Opened());
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        NDX_Sample sample;
        EXPECT_NE(sample.LoadMemory(&sound, wave.data(), wave.size(), 3), 0);
        EXPECT_NE(sample.Play(0, nullptr), 0);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    DiskAudio audio(TempPath("audio.raw"));
    {
        NDX_Sound sound;
        ASSERT_EQ(sound.Create(nullptr), 0);
        NDX_Sample sample;
        ASSERT_EQ(sample.LoadMemory(&sound, wave.data(), wave.size(), 1), 0);
        EXPECT_EQ(sample.Play(0, nullptr), 0);
        ASSERT_TRUE(audio.WaitFor(0.1)) << "the recording stopped";
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(audio.Loudest(), 1000);
}

TEST(Sound, SampleOutlivingItsDeviceIsSilent)
{
    DiskAudio audio(TempPath("audio.raw"));
    NDX_Sample sample;
    {
        NDX_Sound sound;
        ASSERT_EQ(sound.Create(nullptr), 0);
        const Bytes wave = Wave(1000, 0.05);
        ASSERT_EQ(sample.LoadMemory(&sound, wave.data(), wave.size(), 3), 0);
    }
    EXPECT_NE(sample.Play(0, nullptr), 0);
}

// Made before the sound's own tables, as the game's samples are, so destroyed after them.
std::unique_ptr<NDX_Sound> SoundLeftAtExit;
std::unique_ptr<NDX_Sample> SampleLeftAtExit;

// A program that ends through exit() without its shut-down (a library's own end) destroys
// its static objects in the order they came: a sample that goes after the kit's tables,
// sounding, still gives its channels back without touching anything already gone.
TEST(Sound, SampleLeftAtExitGoesWithoutTouchingWhatWentBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            SoundLeftAtExit = std::make_unique<NDX_Sound>();
            SampleLeftAtExit = std::make_unique<NDX_Sample>();
            const Bytes wave = Wave(1000, 1.0);
            const bool sounding = SoundLeftAtExit->Create(nullptr) == 0 &&
                                  SampleLeftAtExit->LoadMemory(SoundLeftAtExit.get(), wave.data(), wave.size(), 3) == 0 &&
                                  SampleLeftAtExit->Play(0, nullptr) == 0;
            std::exit(sounding ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
