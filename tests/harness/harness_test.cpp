// Cases that go wrong on purpose, each run alone by ctest, which expects the failure they
// must end with (tests/CMakeLists.txt): a skip, wherever it happens, fails the test
// unless it is listed, and then too where no skip is allowed; a key
// and a button held when a test fails are up again afterwards; a leak is reported.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "x_input.h"

namespace {

TEST(UnlistedSkip, InTheBody)
{
    GTEST_SKIP() << "on purpose";
}

class SkipInSetUp : public testing::Test {
protected:
    void SetUp() override { GTEST_SKIP() << "on purpose"; }
};
TEST_F(SkipInSetUp, Case) {}

class SuiteSetUpSkips : public testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_SKIP() << "on purpose"; }
};
TEST_F(SuiteSetUpSkips, Case) {}

class SuiteSetUpThrows : public testing::Test {
protected:
    static void SetUpTestSuite() { throw std::runtime_error("on purpose"); }
};
TEST_F(SuiteSetUpThrows, Case) {}

class SuiteSetUpFails : public testing::Test {
protected:
    static void SetUpTestSuite() { FAIL() << "on purpose"; }
};
TEST_F(SuiteSetUpFails, Case) {}

// Named as the one skip tests/expected_skips.txt allows: it may skip, except where
// QUORVEL_NO_SKIPS=1 says that no skip is allowed, as in the run that exists to execute it.
TEST(NdxScreenTest, ModeTheDisplayOffersIsSetAndTheWindowGetsItsPlaceBack)
{
    GTEST_SKIP() << "on purpose";
}

// True once the display shows space and the left button down, within two seconds.
bool SpaceAndLeftButtonDown(const XConnection& x)
{
    const int space = KeyCodeOf(x, "space");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        const HeldOnDisplay held = HeldNow(x);
        if (held.keys == std::vector<int>{space} && held.buttons == std::vector<int>{1})
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(KeyGuard, FailsWhileAKeyAndAButtonAreDown)
{
    const XConnection x;
    ASSERT_NE(x.display, nullptr) << "cannot open the display";
    HeldInput input;
    input.KeyDown("space");
    input.ButtonDown(1);
    ASSERT_TRUE(SpaceAndLeftButtonDown(x));
    FAIL() << "on purpose, with space and the left button down";
}

TEST(KeyGuard, NothingIsLeftDown)
{
    const XConnection x;
    ASSERT_NE(x.display, nullptr) << "cannot open the display";
    const HeldOnDisplay held = HeldNow(x);
    EXPECT_EQ(held.keys, std::vector<int>{}) << "key codes still down";
    EXPECT_EQ(held.buttons, std::vector<int>{}) << "buttons still down";
}

// For the sanitizer build, whose leak checker runs with the options the build gives it:
// a block nobody points to any more is still reported at exit.
TEST(LeakCheck, PlantedLeakIsReported)
{
    int* volatile leaked = new int[64];
    leaked[0] = 1;
    leaked = nullptr;
}

// Memory SDL allocates and hands to the game is the game's to free: no suppression of
// SDL's own keeping may hide it.
TEST(LeakCheck, SdlAllocationLeakedIsReported)
{
    char* volatile leaked = SDL_iconv_string("UTF-8", "ISO-8859-1", "caf\xe9", 5);
    ASSERT_NE(leaked, nullptr);
    leaked = nullptr;
}

}  // namespace
