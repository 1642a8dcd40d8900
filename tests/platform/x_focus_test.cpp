// The keyboard focus as X hands it out: left "with the pointer", as twm leaves it, and taken
// by another program while the console is open. X is driven from a connection of the test's
// own, as a window manager would drive it; no manager runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_fixture.h"
#include "x_window.h"

namespace {

using XFocus = DisplayTest;

Window FocusOn(Display* display)
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    return focus;
}

// The console hides when it stops being the active window, as the game's does.
struct Console {
    std::vector<std::string> log;
    plat::Form* form = nullptr;
    plat::FormEvents Events()
    {
        plat::FormEvents events;
        events.deactivate = [this] {
            log.push_back("deactivate");
            plat::FormHide(form);
        };
        return events;
    }
};

// twm gives a window the focus when the pointer enters it and leaves the focus "with the
// pointer" when it leaves one: X then sends the keys to whatever is under the pointer.
TEST_F(XFocus, FocusLeftWithThePointerGoesToTheFormUnderThePointer)
{
    XConnection manager;
    ASSERT_NE(manager.display, nullptr);
    Console console;
    plat::Form* main = MakeMainForm(false);
    console.form = MakeConsole(console.Events());
    const Window mainWindow = OnX(main).window, consoleWindow = OnX(console.form).window;
    ASSERT_NE(mainWindow, 0u);
    struct Case {
        const char* pointerOver;
        int x, y;
        Window focus;  // where the focus ends; PointerRoot: nobody of ours took it
        plat::Form* focused;
        std::vector<std::string> consoleLog;
    };
    const Case cases[] = {
        {"the console", 400, 300, consoleWindow, console.form, {}},
        {"the game window", 700, 580, mainWindow, main, {"deactivate"}},
        {"no window of the game", 1000, 700, PointerRoot, nullptr, {"deactivate"}},
    };
    for (const Case& c : cases) {
        plat::FormShow(main);
        plat::FormShow(console.form);
        ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console.form); })) << c.pointerOver;
        plat::AppProcessEvents();
        console.log.clear();

        XWarpPointer(manager.display, 0, DefaultRootWindow(manager.display), 0, 0, 0, 0, c.x, c.y);
        XSetInputFocus(manager.display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(manager.display, False);
        if (c.focused) {
            EXPECT_TRUE(PumpUntil([&] { return FocusOn(manager.display) == c.focus && plat::FormFocused(c.focused); }))
                << "with the pointer over " << c.pointerOver;
        } else {
            EXPECT_TRUE(PumpUntil([&] { return !console.log.empty(); })) << c.pointerOver;
            XSync(OnX(main).display, False);  // what the game asked of X is done
            EXPECT_EQ(FocusOn(manager.display), static_cast<Window>(PointerRoot)) << "the game took the focus";
        }
        EXPECT_EQ(console.log, c.consoleLog) << "with the pointer over " << c.pointerOver;
        plat::FormHide(console.form);
    }
}

// The console hidden because another program took the keyboard leaves it there: only a
// console that had the keyboard hands it to the game window.
TEST_F(XFocus, AConsoleHiddenAfterAnotherProgramTookTheKeyboardLeavesItThere)
{
    Console console;
    plat::Form* main = MakeMainForm(false);
    console.form = MakeConsole(console.Events());
    ASSERT_NE(OnX(main).display, nullptr);
    OtherProgramWindow other;
    plat::FormShow(main);
    plat::FormShow(console.form);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console.form); }));

    other.TakeKeyboard();
    ASSERT_TRUE(PumpUntil([&] { return !plat::FormVisible(console.form); }));
    XSync(OnX(main).display, False);  // what the game asked of X is done
    EXPECT_TRUE(other.HasKeyboard()) << "the game window took the keyboard back";
    EXPECT_FALSE(plat::FormFocused(main));
}

}  // namespace
