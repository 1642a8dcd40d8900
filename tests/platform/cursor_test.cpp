// The cursor in screen coordinates: warped where the pointer is free, kept from relative
// motion while the game window hides the pointer and has the keyboard.
#include "display_fixture.h"

namespace {

// Tests drive the cursor in three ways: through SetCursorPos, with motion events pushed into SDL's
// queue, and with real pointer motion from the X server. What they read back is the position the
// platform layer reports.
class Cursor : public DisplayTest {
protected:
    // The game window as the game leaves it after start-up: shown, pointer hidden, keyboard on it.
    plat::Form* GameWindow()
    {
        plat::Form* main = MakeMainForm(false);
        plat::FormHideCursor(main);
        plat::FormShow(main);
        // Focus and relative mode arrive through events, so both are waited for; motion sent
        // earlier could still be taken as that of a free pointer.
        EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main) && SDL_GetRelativeMouseMode(); }));
        return main;
    }

    // Fills in both the position in the window and the relative step, so a test can show which of
    // the two is used. The event waits in the queue until AppProcessEvents runs.
    static void PushMotion(plat::Form* form, int x, int y, int dx, int dy)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(WindowOf(form));
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        SDL_PushEvent(&event);
    }

    static std::pair<int, int> Position()
    {
        int x = 0, y = 0;
        plat::GetCursorPos(x, y);
        return {x, y};
    }

    // Gives pending warps time to come back as motion events, and handles them.
    static void Settle()
    {
        // About 0.1 s in all. It is a fixed time because the tests check that nothing changes,
        // which leaves no condition to wait for.
        for (int i = 0; i < 10; ++i) {
            plat::AppSleep(0.01);
            plat::AppProcessEvents();
        }
    }
};

TEST_F(Cursor, SetCursorPosWarpsAFreePointerAndItsMotionMovesNothing)
{
    plat::Form* console = MakeConsole();
    plat::FormShow(console);
    plat::SetCursorPos(250, 180);
    // Read before any event is handled: the new position must show at once, and again after the
    // warp's own motion has come in.
    EXPECT_EQ(Position(), std::make_pair(250, 180));
    Settle();
    EXPECT_EQ(Position(), std::make_pair(250, 180));
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(250, 180)) << "the real pointer moved";
}

TEST_F(Cursor, FreePointerMotionIsInScreenCoordinates)
{
    plat::Form* console = MakeConsole();  // at (192, 107)
    plat::FormShow(console);
    Settle();
    // The window's origin is added to the position, 192 + 10 and 107 + 20. The step of (3, 3) must
    // not count.
    PushMotion(console, 10, 20, 3, 3);
    plat::AppProcessEvents();
    EXPECT_EQ(Position(), std::make_pair(202, 127));
}

TEST_F(Cursor, RelativeMotionMovesTheGameCursor)
{
    plat::Form* main = GameWindow();
    plat::SetCursorPos(400, 300);
    EXPECT_EQ(Position(), std::make_pair(400, 300));
    // The steps add up: 400 + 7 + 1 = 408 and 300 - 4 + 2 = 298. The position (0, 0) in the events
    // is ignored.
    PushMotion(main, 0, 0, 7, -4);
    PushMotion(main, 0, 0, 1, 2);
    plat::AppProcessEvents();
    EXPECT_EQ(Position(), std::make_pair(408, 298));
    plat::SetCursorPos(400, 300);
    Settle();
    EXPECT_EQ(Position(), std::make_pair(400, 300));
}

TEST_F(Cursor, RealRelativeMotionFromTheXServerMovesTheGameCursor)
{
    GameWindow();
    plat::SetCursorPos(400, 300);
    // The double dash keeps xdotool from reading -5 as an option.
    ASSERT_EQ(std::system("xdotool mousemove_relative -- 6 -5"), 0);
    EXPECT_TRUE(PumpUntil([] { return Position() == std::make_pair(406, 295); }))
        << Position().first << ", " << Position().second;
}

TEST_F(Cursor, ConsoleTakingTheKeyboardFreesThePointerWhereTheCursorIs)
{
    GameWindow();
    plat::SetCursorPos(400, 300);
    plat::Form* console = MakeConsole();
    plat::FormShow(console);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    Settle();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    EXPECT_EQ(Position(), std::make_pair(400, 300));
    // With the console gone the game window should get the keyboard back, and relative mode with
    // it.
    plat::FormHide(console);
    EXPECT_TRUE(PumpUntil([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }));
}

}  // namespace
