// The kit over Windows: the frame timer, the display mode that cannot be set, and the
// sounds over DirectSound, which play up to their number of copies at once, or with no
// sound device stay silent and harmless. Under Wine the tests get a sound device that
// plays into nothing (tests/win32/wine_run.sh); without one the sound tests fail.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "ndx.h"
#include "sound_files.h"
#include "window_fixture.h"

namespace {

// The folder macro is joined to the name with no separator added, so its value has to end in one.
std::string DataFile(const std::string& name)
{
    return std::string(QUORVEL_BUILD_DIR) + "Data/" + name;
}

// Seconds on the counter the timer reads, for readings taken around what it measures: a
// stalled process widens the bounds and never fails the test.
double CounterSeconds()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / frequency.QuadPart;
}

// Each reading is bracketed by two counter values. The shortest time Elapsed may report runs from
// the later edge of the starting bracket to the earlier edge of the ending one, and the longest
// from the outer edges, so a delay anywhere only widens the range.
TEST(NdxTimerTest, ElapsedIsTheTimeSinceTheLastReadingTimesTheScale)
{
    // In seconds; absorbs rounding in the floating-point divisions, and is multiplied by 1000
    // along with the bounds for the reading in milliseconds.
    constexpr double Slack = 1e-6;
    NDX_Timer timer;
    const double beforeReset = CounterSeconds();
    timer.Reset();
    const double afterReset = CounterSeconds();
    Sleep(20);
    const double beforeFirst = CounterSeconds();
    const double first = timer.Elapsed(1000.0);  // in milliseconds
    const double afterFirst = CounterSeconds();
    EXPECT_GE(first, 1000 * (beforeFirst - afterReset - Slack));
    EXPECT_LE(first, 1000 * (afterFirst - beforeReset + Slack));
    const double beforeSecond = CounterSeconds();
    const double second = timer.Elapsed(1.0);
    const double afterSecond = CounterSeconds();
    EXPECT_GE(second, beforeSecond - afterFirst - Slack);
    // Had the timer kept counting from Reset, this value would also contain the 20 ms sleep and
    // normally exceed the upper bound.
    EXPECT_LE(second, afterSecond - beforeFirst + Slack) << "the first reading became the reference";
}

using NdxScreenTest = WindowTest;

// Any mode but the desktop's own is refused on Xvfb, which has only the one.
TEST_F(NdxScreenTest, ModeTheDisplayCannotTakeLeavesTheWindowAndTheDisplayAlone)
{
    plat::Form* main = MakeMainForm(false);
    ASSERT_NE(main, nullptr);
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    const int desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    {
        // The inner block destroys the screen object before the desktop and the form are measured,
        // so the checks below cover its clean-up as well as the refused calls.
        NDX_Screen screen;
        EXPECT_EQ(screen.SetMode(0, main, 800, 600, 16), 1) << "not opened yet";
        EXPECT_EQ(screen.CreateDirectDraw(), 0);
        EXPECT_NE(screen.SetMode(0, main, 123, 45, 16), 0);
        // The desktop's own size is used here, so the size cannot be what causes the refusal.
        EXPECT_NE(screen.SetMode(1, main, desktopWidth, desktopHeight, 32), 0) << "only flags 0 are known";
        EXPECT_FALSE(screen.FullScreen());
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktopHeight);
    int width = 0, height = 0;
    plat::FormGetClientSize(main, width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(NdxScreenTest, ModeTheDisplayOffersIsSetAndTheWindowGetsItsPlaceBack)
{
    if (GetSystemMetrics(SM_CXSCREEN) != 800 || GetSystemMetrics(SM_CYSCREEN) != 600)
        GTEST_SKIP() << "needs an 800 x 600 desktop (tests/win32/e2e_wine.sh runs it on one)";
    plat::Form* main = MakeMainForm(false);
    ASSERT_NE(main, nullptr);
    // Place and size both differ from the mode's 0, 0 and 800 x 600, so the switch and the return
    // each show up in all four numbers.
    plat::FormSetPosition(main, 10, 20);
    plat::FormSetClientSize(main, 300, 200);
    int left = 0, top = 0, width = 0, height = 0;
    {
        NDX_Screen screen;
        ASSERT_EQ(screen.CreateDirectDraw(), 0);
        ASSERT_EQ(screen.SetMode(0, main, 800, 600, 16), 0);
        EXPECT_TRUE(screen.FullScreen());
        plat::FormGetPosition(main, left, top);
        plat::FormGetClientSize(main, width, height);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        // The arguments are the same ones that succeeded above, so only the earlier success can
        // make this call fail.
        EXPECT_NE(screen.SetMode(0, main, 800, 600, 16), 0) << "the mode is set once";
    }
    // The screen object has just gone out of scope, and its destruction is what gives the form its
    // old place and size.
    plat::FormGetPosition(main, left, top);
    plat::FormGetClientSize(main, width, height);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
}

class NdxSoundTest : public WindowTest {
protected:
    // A failed ASSERT in the base SetUp returns only from that function, so the failure is checked
    // before a form is made on an application that did not open.
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        main_ = MakeMainForm(false);
        ASSERT_NE(main_, nullptr);
        sound_.emplace();
        // The result is kept instead of asserted, so that a test can first check what must hold
        // without a device and only then require one.
        opened_ = sound_->Create(main_) == 0;
    }

    plat::Form* main_ = nullptr;
    // Optional so that a test can destroy the device before its own end, while samples made on it
    // still exist.
    std::optional<NDX_Sound> sound_;
    bool opened_ = false;
};

TEST_F(NdxSoundTest, SamplesAreSilentAndHarmlessWithoutADeviceOrWithABadFile)
{
    NDX_Sound closed;
    NDX_Sample sample;
    // A value no copy would have here: finding 7 again afterwards shows that a failed Play leaves
    // the caller's index untouched.
    int index = 7;
    EXPECT_NE(sample.Load(&closed, DataFile("Sounds/fire.wav"), 3), 0);
    EXPECT_NE(sample.Load(nullptr, DataFile("Sounds/fire.wav"), 3), 0);
    EXPECT_NE(sample.Play(0, &index), 0);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(sample.Copies(), 0);
    ASSERT_TRUE(opened_) << "no sound device: DirectSound cannot open one here";
    EXPECT_NE(sample.Load(&*sound_, DataFile("Sounds/missing.wav"), 3), 0);
    // This file exists but is a bitmap, so the refusal comes from its content, where the line
    // above tests a missing file.
    EXPECT_NE(sample.Load(&*sound_, DataFile("Font.bmp"), 3), 0);
    EXPECT_NE(sample.Play(0, nullptr), 0);
}

TEST_F(NdxSoundTest, EachCopySoundsOnceAtATimeAndAFourthShotIsSilent)
{
    ASSERT_TRUE(opened_) << "no sound device: DirectSound cannot open one here";
    NDX_Sample sample;
    ASSERT_EQ(sample.Load(&*sound_, DataFile("Sounds/exp.wav"), 3), 0);
    EXPECT_EQ(sample.Copies(), 3);
    // Each Play must take the next copy, because the earlier ones are still sounding; this relies
    // on the sound lasting longer than the loop.
    for (int expected : {0, 1, 2}) {
        int index = -1;
        // The first shot plays at 0, full volume; the other two pass -20000, below DirectSound's
        // minimum of -10000, and must still succeed.
        EXPECT_EQ(sample.Play(expected == 0 ? 0 : -20000, &index), 0);  // out-of-scale volumes are clamped
        EXPECT_EQ(index, expected);
    }
    int index = -1;
    // Copies 0, 1 and 2 are all busy, so the shot is refused and the index keeps its -1.
    EXPECT_NE(sample.Play(0, &index), 0);
    EXPECT_EQ(index, -1);

    NDX_Sample single;
    std::ifstream file(DataFile("Sounds/fire.wav"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Zero copies are asked for, and the load has to succeed with one.
    ASSERT_EQ(single.LoadMemory(&*sound_, bytes.data(), bytes.size(), 0), 0);
    EXPECT_EQ(single.Copies(), 1) << "fewer than one copy counts as one";
}

// The shared reader's table: the good files load and play, the broken ones load nothing.
TEST_F(NdxSoundTest, TableOfGoodAndBrokenFiles)
{
    ASSERT_TRUE(opened_) << "no sound device: DirectSound cannot open one here";
    for (const SoundFile& file : SoundFiles()) {
        // A fresh sample for each file, so that copies loaded from a good file cannot make Play
        // succeed for a broken one after it.
        NDX_Sample sample;
        EXPECT_EQ(sample.LoadMemory(&*sound_, file.bytes.data(), file.bytes.size(), 3) == 0, file.good) << file.name;
        EXPECT_EQ(sample.Play(0, nullptr) == 0, file.good) << file.name;
    }
}

TEST_F(NdxSoundTest, SampleOutlivingItsDeviceStaysSilent)
{
    ASSERT_TRUE(opened_) << "no sound device: DirectSound cannot open one here";
    {
        // The fixture's device is still open at this point, which is why a second Create must
        // fail.
        NDX_Sound other;
        EXPECT_NE(other.Create(main_), 0) << "one device for the program";
    }
    // The first device has to go before the next can be created, since only one may be open.
    sound_.reset();
    std::optional<NDX_Sound> device(std::in_place);
    ASSERT_EQ(device->Create(main_), 0);
    NDX_Sample sample;
    ASSERT_EQ(sample.Load(&*device, DataFile("Sounds/fire.wav"), 2), 0);
    // The device goes while the sample still exists; Play must then report failure instead of
    // using the sound buffers of a closed device.
    device.reset();
    EXPECT_NE(sample.Play(0, nullptr), 0);
}

}  // namespace
