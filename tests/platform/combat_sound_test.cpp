// The shot and explosion sounds as the local player hears them, recorded through SDL's
// disk audio driver: what plays, how loud, and one sound for every blast.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zandor_dx.h"
#include "Zandor_event.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "Zandor_state.h"
#include "disk_audio.h"
#include "test_support.h"

namespace {

constexpr int WaveRate = 44100;  // the device's rate: nothing is resampled
constexpr int WaveFrames = WaveRate / 10;  // 0.1 s
constexpr int16_t ShotLevel = 5000;
constexpr int16_t BlastLevel = 9000;

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A mono 16-bit square wave at the given level, as the bytes of a WAVE file.
std::vector<uint8_t> SquareWave(int16_t level, int period)
{
    std::vector<uint8_t> w;
    const uint32_t dataBytes = WaveFrames * 2;
    for (char c : std::string("RIFF"))
        w.push_back(static_cast<uint8_t>(c));
    PutLE(w, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt "))
        w.push_back(static_cast<uint8_t>(c));
    PutLE(w, 16, 4);
    PutLE(w, 1, 2);             // PCM
    PutLE(w, 1, 2);             // mono
    PutLE(w, WaveRate, 4);
    PutLE(w, WaveRate * 2, 4);  // bytes per second
    PutLE(w, 2, 2);             // bytes per frame
    PutLE(w, 16, 2);
    for (char c : std::string("data"))
        w.push_back(static_cast<uint8_t>(c));
    PutLE(w, dataBytes, 4);
    for (int i = 0; i < WaveFrames; ++i)
        PutLE(w, static_cast<uint16_t>((i / (period / 2)) % 2 ? level : -level), 2);
    return w;
}

// Stretches of sound in the recording, apart by at least a tenth of a second of silence
// at any rate the device may pick; the loudest sample of each.
std::vector<int> BurstPeaks(const std::vector<int16_t>& samples)
{
    constexpr size_t Gap = 2 * 4410;
    std::vector<int> peaks;
    size_t silent = Gap;
    for (int16_t s : samples) {
        const int level = s < 0 ? -s : s;
        if (level < 40) {
            ++silent;
            continue;
        }
        if (silent >= Gap)
            peaks.push_back(0);
        silent = 0;
        peaks.back() = std::max(peaks.back(), level);
    }
    return peaks;
}

class CombatSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        std::fill(std::begin(HeightField), std::end(HeightField), LavaLevel);
        PlayerCount = 3;
        for (int p = 0; p < PlayerCount; ++p)
            Players[p].lastAttacker = p;
        Players[0].x = Players[0].y = 60;
        Players[0].z = 30;
        Players[1].x = Players[2].x = 200;  // out of every test's way

        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvel_combat_sound_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        audio_.emplace((folder_ / "out.raw").string());
        DxSound = std::make_unique<NDX_Sound>();
        DxSound->Create(nullptr);
        ASSERT_TRUE(DxSound->Opened()) << "the disk audio driver did not open";
        FireSample = Load(SquareWave(ShotLevel, 100));
        ExplosionSample = Load(SquareWave(BlastLevel, 50));
    }

    void TearDown() override
    {
        FireSample.reset();
        ExplosionSample.reset();
        DxSound.reset();
        audio_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static std::unique_ptr<NDX_Sample> Load(const std::vector<uint8_t>& wave)
    {
        auto sample = std::make_unique<NDX_Sample>();
        EXPECT_EQ(sample->LoadMemory(DxSound.get(), wave.data(), wave.size(), 3), 0);
        return sample;
    }

    // Closes the device, so that everything played is in the file, and reads it.
    std::vector<int16_t> Recording()
    {
        FireSample.reset();
        ExplosionSample.reset();
        DxSound.reset();
        return audio_->Samples();
    }

    // What was played is in the recording, followed by enough silence to part it from
    // what comes next.
    void Wait() { ASSERT_TRUE(audio_->WaitFor(0.35)) << "the recording stopped"; }

    static int AddRocket(float x, float y, float z, float dirX)
    {
        Rockets[RocketCount] = Rocket{0, dirX, 0, 0, x, y, z, 0};
        return RocketCount++;
    }

    std::filesystem::path folder_;
    std::optional<DiskAudio> audio_;
};

TEST(SoundVolume, FallsTenDecibelsPer64UnitsDownTo30)
{
    struct Case { float distance; int volume; };
    const Case cases[] = {{0, 0}, {63.9f, 0}, {64, -1000}, {127.9f, -1000}, {128, -2000},
                          {191.9f, -2000}, {192, -3000}, {5000, -3000}, {INFINITY, -3000}};
    for (const Case& c : cases)
        EXPECT_EQ(VolumeAtDistance(c.distance), c.volume) << c.distance;
}

TEST_F(CombatSoundTest, AShotAndABlastAreHeard)
{
    Wait();
    FireRocket(60, 60, 32, 0, 0, 0);
    PlayMatchEvents(TakeStepEvents());
    Wait();
    ExplodeRocket(AddRocket(70, 60, 30, 0));
    PlayMatchEvents(TakeStepEvents());
    Wait();
    const std::vector<int> peaks = BurstPeaks(Recording());
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], ShotLevel, ShotLevel * 0.2);
    EXPECT_NEAR(peaks[1], BlastLevel, BlastLevel * 0.2);
}

// Full level within 64 units, 10 dB down for every further 64, never below 30 dB down.
TEST_F(CombatSoundTest, ANearBlastIsLouderThanAFarOne)
{
    const float distances[] = {10, 100, 150, 400};
    for (float d : distances) {
        Wait();
        ExplodeRocket(AddRocket(60 + d, 60, 30, 0));
        PlayMatchEvents(TakeStepEvents());
    }
    Wait();
    const std::vector<int> peaks = BurstPeaks(Recording());
    ASSERT_EQ(peaks.size(), std::size(distances));
    EXPECT_NEAR(peaks[0], BlastLevel, BlastLevel * 0.2);
    EXPECT_NEAR(peaks[1], BlastLevel * 0.316, BlastLevel * 0.08);
    EXPECT_NEAR(peaks[2], BlastLevel * 0.1, BlastLevel * 0.03);
    EXPECT_NEAR(peaks[3], BlastLevel * 0.0316, BlastLevel * 0.015);
    EXPECT_GT(peaks[3], 0);
}

// A rocket that reaches two players in one frame explodes twice: two sounds at once.
TEST_F(CombatSoundTest, EveryBlastOfARocketSounds)
{
    Players[1].x = 71;
    Players[1].y = 61;
    Players[1].z = 30;
    Players[2].x = 71;
    Players[2].y = 59;
    Players[2].z = 30;
    Wait();
    AddRocket(70, 60, 30, 1);
    RocketPass();
    PlayMatchEvents(TakeStepEvents());
    Wait();
    const std::vector<int> peaks = BurstPeaks(Recording());
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_NEAR(peaks[0], 2 * BlastLevel, BlastLevel * 0.4);
}

// The step only lists what it did: run again from the same state it lists the same, and
// only what is played is heard.
TEST_F(CombatSoundTest, AStepRunAgainGivesTheSameEventsAndIsHeardOnce)
{
    Players[0].attack = true;
    PlayerNames[2] = "Bot 2";
    Players[2].z = LavaFloor + 0.01f;
    Players[2].velZ = -5;
    Players[2].inLava = true;
    FrameTime = StepSeconds;
    const DemoState_t before = TakeDemoState();
    Wait();
    SimulateFrame();
    const std::vector<MatchEvent_t> first = TakeStepEvents();
    PlayMatchEvents(first);
    ApplyDemoState(before);
    SimulateFrame();
    EXPECT_EQ(TakeStepEvents(), first);
    Wait();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].kind, MatchEventKind::Shot);
    EXPECT_EQ(first[1].kind, MatchEventKind::Death);
    EXPECT_EQ(first[1].line, "Bot 2 killed himself!");
    const std::vector<int> peaks = BurstPeaks(Recording());
    ASSERT_EQ(peaks.size(), 1u) << "the shot once, and a death makes no sound";
    EXPECT_NEAR(peaks[0], ShotLevel, ShotLevel * 0.2);
}

}  // namespace
