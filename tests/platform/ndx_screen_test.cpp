// The kit's screen: full screen only at a mode the display offers exactly, and the
// window and the desktop mode put back when the screen object goes.
#include <memory>

#include "display_fixture.h"
#include "ndx.h"

namespace {

// Shows the main form and records the desktop mode before a test touches the screen object, so
// that ExpectWindowAsCreated can check window and display against their state at the start.
class Screen : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // An ASSERT that fails in DisplayTest::SetUp returns only from that function, so this one
        // has to stop by itself before it makes a form without an open application.
        if (HasFatalFailure())
            return;
        SDL_GetDesktopDisplayMode(0, &desktop_);
        main_ = MakeMainForm(true);
        plat::FormShow(main_);
        plat::AppProcessEvents();
    }

    void ExpectWindowAsCreated()
    {
        EXPECT_EQ(Geometry(main_), (std::array<int, 4>{0, 0, 800, 600}));
        EXPECT_FALSE(SDL_GetWindowFlags(WindowOf(main_)) & SDL_WINDOW_FULLSCREEN);
        SDL_DisplayMode current{};
        // Asks the display as well, since a window back at its size could still leave the display
        // in another mode.
        SDL_GetCurrentDisplayMode(0, &current);
        EXPECT_EQ(std::make_pair(current.w, current.h), std::make_pair(desktop_.w, desktop_.h));
    }

    SDL_DisplayMode desktop_{};
    plat::Form* main_ = nullptr;
};

TEST_F(Screen, ModeTheDisplayLacksLeavesTheWindowAsItIs)
{
    ASSERT_FALSE(desktop_.w == 800 && desktop_.h == 600) << "needs a display that lacks 800 x 600 (test.sh's is 1024 x 768)";
    auto screen = std::make_unique<NDX_Screen>();
    ASSERT_EQ(screen->CreateDirectDraw(), 0);
    EXPECT_NE(screen->SetMode(0, main_, 800, 600, 16), 0);
    EXPECT_FALSE(screen->FullScreen());
    plat::AppProcessEvents();
    ExpectWindowAsCreated();
    // Destroying a screen that never went full screen must leave window and mode alone too.
    screen.reset();
    plat::AppProcessEvents();
    ExpectWindowAsCreated();
}

TEST_F(Screen, OfferedModeGoesFullScreenUntilTheScreenIsDestroyed)
{
    auto screen = std::make_unique<NDX_Screen>();
    ASSERT_EQ(screen->CreateDirectDraw(), 0);
    // The desktop's own size is used because the display is already running at it.
    ASSERT_EQ(screen->SetMode(0, main_, desktop_.w, desktop_.h, 16), 0);
    EXPECT_TRUE(screen->FullScreen());
    plat::AppProcessEvents();
    EXPECT_EQ(Geometry(main_), (std::array<int, 4>{0, 0, desktop_.w, desktop_.h}));
    EXPECT_TRUE(SDL_GetWindowFlags(WindowOf(main_)) & SDL_WINDOW_FULLSCREEN);
    screen.reset();
    plat::AppProcessEvents();
    ExpectWindowAsCreated();
}

TEST(ScreenWithoutDisplay, RefusesEverythingHarmlessly)
{
    NDX_Screen screen;  // the application was not initialised: no display is open
    EXPECT_NE(screen.CreateDirectDraw(), 0);
    EXPECT_NE(screen.SetMode(0, nullptr, 800, 600, 16), 0);
    NDX_Input input;
    // Unlike the two screen calls above, this one is expected to return 0 even with null
    // arguments.
    EXPECT_EQ(input.Create(nullptr, nullptr), 0);
}

}  // namespace
