// Forms: placement, showing and hiding with the keyboard focus, the modal loop, and the
// events in Windows terms, pushed into SDL's queue as the X server would deliver them.
#include <string>
#include <vector>

#include "display_fixture.h"

namespace {

using Forms = DisplayTest;

// What a form's events delivered, one entry per event: "down 65", "repeat 65", "press 13", ...
struct EventLog {
    std::vector<std::string> entries;
    plat::FormEvents Events()
    {
        plat::FormEvents events;
        events.keyDown = [this](int key, bool repeat) {
            entries.push_back((repeat ? "repeat " : "down ") + std::to_string(key));
        };
        events.keyUp = [this](int key) { entries.push_back("up " + std::to_string(key)); };
        events.keyPress = [this](unsigned char c) { entries.push_back("press " + std::to_string(c)); };
        events.mouseDown = [this](plat::MouseButton b) { entries.push_back("mouse down " + std::to_string(int(b))); };
        events.mouseUp = [this](plat::MouseButton b) { entries.push_back("mouse up " + std::to_string(int(b))); };
        events.deactivate = [this] { entries.push_back("deactivate"); };
        events.close = [this] { entries.push_back("close"); };
        return events;
    }
};

void PushKey(plat::Form* form, Uint32 type, SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = SDL_GetWindowID(WindowOf(form));
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

void PushText(plat::Form* form, const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(WindowOf(form));
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    SDL_PushEvent(&event);
}

void PushButton(plat::Form* form, Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = SDL_GetWindowID(WindowOf(form));
    event.button.button = button;
    SDL_PushEvent(&event);
}

void PushWheel(plat::Form* form, int x, int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(WindowOf(form));
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.direction = direction;
    SDL_PushEvent(&event);
}

void PushWindowEvent(plat::Form* form, SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(WindowOf(form));
    event.window.event = id;
    SDL_PushEvent(&event);
}

TEST_F(Forms, MainFormIsBorderlessAtTheTopLeftWithItsCaption)
{
    plat::Form* main = MakeMainForm(false);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(plat::FormVisible(main));
    plat::FormShow(main);
    plat::AppProcessEvents();
    EXPECT_EQ(Geometry(main), (std::array<int, 4>{0, 0, 800, 600}));
    EXPECT_TRUE(SDL_GetWindowFlags(WindowOf(main)) & SDL_WINDOW_BORDERLESS);
    EXPECT_STREQ(SDL_GetWindowTitle(WindowOf(main)), "Dru Zandor 3D");
    EXPECT_TRUE(plat::FormVisible(main));
}

TEST_F(Forms, ShowGivesTheKeyboardAndHideGivesItBackToTheMainForm)
{
    EventLog consoleLog;
    plat::Form* main = MakeMainForm(false);
    plat::Form* console = MakeConsole(consoleLog.Events());
    plat::FormShow(main);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));

    plat::FormShow(console);
    EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    EXPECT_TRUE(plat::FormVisible(console));
    plat::AppProcessEvents();
    consoleLog.entries.clear();  // a key still down on the X server arrives as a press at focus

    plat::FormHide(console);
    EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
    EXPECT_FALSE(plat::FormVisible(console));
    EXPECT_EQ(consoleLog.entries, std::vector<std::string>{"deactivate"});
}

TEST_F(Forms, PositionAndClientSizeCanBeChanged)
{
    plat::Form* console = MakeConsole();
    plat::FormShow(console);
    plat::FormSetPosition(console, 0, 0);
    plat::FormSetClientSize(console, 140, 28);
    plat::AppProcessEvents();
    EXPECT_EQ(Geometry(console), (std::array<int, 4>{0, 0, 140, 28}));
}

TEST_F(Forms, KeysArriveAsVirtualKeysWithControlCharactersAsKeyPresses)
{
    EventLog log;
    plat::Form* main = MakeMainForm(false, log.Events());
    plat::FormShow(main);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
    log.entries.clear();
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_A);
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_A, true);
    PushKey(main, SDL_KEYUP, SDL_SCANCODE_A);
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_TAB);
    PushKey(main, SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY);  // no virtual key: nothing
    PushKey(main, SDL_KEYUP, SDL_SCANCODE_GRAVE);
    plat::AppProcessEvents();
    const std::vector<std::string> expected = {"down 65",  "repeat 65", "up 65",   "down 13", "press 13", "down 8",
                                               "press 8", "down 27",   "press 27", "down 9",  "press 9",  "up 192"};
    EXPECT_EQ(log.entries, expected);
}

TEST_F(Forms, ReleasesMadeUpForAWindowThatLostTheKeyboardAreDropped)
{
    EventLog log;
    plat::Form* main = MakeMainForm(false, log.Events());
    PushKey(main, SDL_KEYUP, SDL_SCANCODE_UP);
    plat::AppProcessEvents();
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Forms, TypedTextArrivesInWindows1252)
{
    EventLog log;
    plat::Form* console = MakeConsole(log.Events());
    PushText(console, "a\xC3\xA9");             // a, e acute
    PushText(console, "\xE2\x82\xAC\xE2\x98\x83"); // euro sign, snowman (not in the code page)
    plat::AppProcessEvents();
    const std::vector<std::string> expected = {"press 97", "press 233", "press 128"};
    EXPECT_EQ(log.entries, expected);
}

TEST_F(Forms, MouseButtonsArriveDownAndUp)
{
    EventLog log;
    plat::Form* main = MakeMainForm(false, log.Events());
    PushButton(main, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushButton(main, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    PushButton(main, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    PushButton(main, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    PushButton(main, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1);  // not a button of the game
    plat::AppProcessEvents();
    const std::vector<std::string> expected = {"mouse down 0", "mouse up 0", "mouse down 1", "mouse down 2"};
    EXPECT_EQ(log.entries, expected);
}

// Each notch is a press and a release at once; sideways scrolling is no wheel of the game's.
TEST_F(Forms, WheelNotchesArriveAsPressesThatReleaseAtOnce)
{
    EventLog log;
    plat::Form* main = MakeMainForm(false, log.Events());
    PushWheel(main, 0, 1);
    PushWheel(main, 0, -2);
    PushWheel(main, 0, 1, SDL_MOUSEWHEEL_FLIPPED);  // "natural" scrolling: the same turn of the wheel
    PushWheel(main, 3, 0);
    PushWheel(main, 0, 1000);
    plat::AppProcessEvents();
    std::vector<std::string> expected = {"mouse down 3", "mouse up 3", "mouse down 4", "mouse up 4",
                                         "mouse down 4", "mouse up 4", "mouse down 4", "mouse up 4"};
    for (int i = 0; i < 10; ++i)
        expected.insert(expected.end(), {"mouse down 3", "mouse up 3"});
    EXPECT_EQ(log.entries, expected) << "a spin of 1000 notches gives ten";
}

TEST_F(Forms, ClickingTheGameWindowTakesTheKeyboardFromTheConsole)
{
    EventLog gameLog, consoleLog;
    plat::Form* main = MakeMainForm(false, gameLog.Events());
    plat::Form* console = MakeConsole(consoleLog.Events());
    plat::FormShow(main);
    plat::FormShow(console);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    plat::AppProcessEvents();
    gameLog.entries.clear();     // the game window's own deactivation
    consoleLog.entries.clear();  // a key still down on the X server arrives as a press at focus
    PushButton(main, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
    EXPECT_EQ(consoleLog.entries, std::vector<std::string>{"deactivate"});
    EXPECT_EQ(gameLog.entries, std::vector<std::string>{"mouse down 0"}) << "the click itself counts too";
}

TEST_F(Forms, CloseButtonWithoutHandlerHidesAFormAndEndsTheApplicationOnTheMainForm)
{
    plat::Form* main = MakeMainForm(false);
    plat::Form* console = MakeConsole();
    plat::FormShow(main);
    plat::FormShow(console);
    PushWindowEvent(console, SDL_WINDOWEVENT_CLOSE);
    plat::AppProcessEvents();
    EXPECT_FALSE(plat::FormVisible(console));
    EXPECT_FALSE(plat::AppTerminated());
    PushWindowEvent(main, SDL_WINDOWEVENT_CLOSE);
    plat::AppProcessEvents();
    EXPECT_TRUE(plat::AppTerminated());
}

void PushQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

Uint32 QuitAfterTimeout(Uint32, void*)
{
    PushQuit();
    return 0;
}

TEST_F(Forms, ShowModalReturnsWhenTheFormIsHiddenClosedOrTheApplicationEnds)
{
    struct Case {
        const char* name;
        std::function<void(plat::Form*)> end;
        bool terminates;
    };
    const Case cases[] = {
        {"Escape hides it", [](plat::Form* f) { PushKey(f, SDL_KEYDOWN, SDL_SCANCODE_ESCAPE); }, false},
        {"close button", [](plat::Form* f) { PushWindowEvent(f, SDL_WINDOWEVENT_CLOSE); }, false},
        {"quit", [](plat::Form*) { PushQuit(); }, true},
    };
    MakeMainForm(false);
    for (const Case& c : cases) {
        std::string error;
        plat::AppInitialize(error);  // a new run, not terminated
        plat::Form* console = nullptr;
        plat::FormEvents events;
        events.keyDown = [&](int key, bool) {
            if (key == 27)
                plat::FormHide(console);
        };
        events.close = [] {};  // closing alone ends the modal loop, whatever the handler does
        console = MakeConsole(events);
        c.end(console);
        // A loop that does not end is stopped by a quit after a few seconds, and fails.
        const SDL_TimerID guard = SDL_AddTimer(3000, QuitAfterTimeout, nullptr);
        plat::FormShowModal(console);
        SDL_RemoveTimer(guard);
        EXPECT_EQ(plat::AppTerminated(), c.terminates) << c.name;
    }
}

// Only characters of the keyboard's own layout: under Xvfb, SDL does not see the keys that
// xdotool maps for other characters (e acute and the like), as a real keyboard has them mapped.
TEST_F(Forms, RealKeyboardFromTheXServerArrivesInWindowsTerms)
{
    EventLog log;
    MakeMainForm(false);
    plat::Form* console = MakeConsole(log.Events());
    plat::FormShow(console);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    // A key still down on the X server when the window takes the keyboard arrives as a
    // press at once; only what is typed from here counts.
    plat::AppProcessEvents();
    log.entries.clear();
    ASSERT_EQ(std::system("xdotool type 'a!' && xdotool key Return"), 0);
    const std::vector<std::string> expected = {"down 65", "press 97", "up 65",   "down 16", "down 49",
                                               "press 33", "up 16",   "up 49",   "down 13", "press 13", "up 13"};
    PumpUntil([&] { return log.entries.size() >= expected.size(); });
    EXPECT_EQ(log.entries, expected);
}

}  // namespace
