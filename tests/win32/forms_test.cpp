// The Windows forms: window styles and places, messages turned into the game's events
// (the wheel's notches too), keys by their place, real keyboard input through
// TranslateMessage, the icon, the close button, focus, the modal loop, the canvas on the
// screen, the cursor, and the application's loop around them.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "font7x14.h"
#include "testing.h"
#include "window_fixture.h"

namespace {

// Drives the plat forms with real windows on the desktop and checks what the game would hear or
// see. SendMessageA calls a form's window procedure directly, PostMessageA leaves work for a
// message loop under test, and SendKey and SendInput take the whole way from the input queue.
// Recorder turns the callbacks into lines of text, so that order and number are compared along
// with content. Activation and real input arrive through the queue, so those tests pump until a
// condition holds before they go on. The last tests run the application's loop with an idle
// handler that ends it.
std::string WindowText(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Every event of a form as a line of text, in order.
struct Recorder {
    std::vector<std::string> lines;

    // The handlers keep this Recorder's address, so a copy of it would stay empty while the
    // original goes on collecting.
    plat::FormEvents Events()
    {
        plat::FormEvents events;
        events.keyDown = [this](int key, bool repeat) {
            lines.push_back((repeat ? "repeat " : "down ") + std::to_string(key));
        };
        events.keyUp = [this](int key) { lines.push_back("up " + std::to_string(key)); };
        events.keyPress = [this](unsigned char c) { lines.push_back("char " + std::to_string(c)); };
        events.mouseDown = [this](plat::MouseButton b) { lines.push_back("mouse down " + Name(b)); };
        events.mouseUp = [this](plat::MouseButton b) { lines.push_back("mouse up " + Name(b)); };
        events.deactivate = [this] { lines.push_back("deactivate"); };
        events.close = [this] { lines.push_back("close"); };
        return events;
    }

    static std::string Name(plat::MouseButton button)
    {
        switch (button) {
        case plat::MouseButton::Left: return "left";
        case plat::MouseButton::Right: return "right";
        case plat::MouseButton::Middle: return "middle";
        case plat::MouseButton::WheelUp: return "wheel up";
        case plat::MouseButton::WheelDown: return "wheel down";
        }
        return "?";
    }
};

using FormsTest = WindowTest;

TEST_F(FormsTest, MainFormIsABorderlessPopupOfExactly800By600AtTheOrigin)
{
    plat::Form* main = MakeMainForm(false);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(plat::FormVisible(main)) << "forms are created hidden";
    const LONG style = GetWindowLongA(WindowOf(main), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    // WS_CAPTION is made of the border and dialog frame bits, so this fails if a border, a dialog
    // frame or a sizing frame is present.
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_EQ(WindowText(WindowOf(main)), "Dru Zandor 3D");
    RECT rect = {};
    GetWindowRect(WindowOf(main), &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 600);

    plat::FormShow(main);
    EXPECT_TRUE(plat::FormVisible(main));
    // The keyboard focus comes by way of messages, so it is waited for rather than read straight
    // after FormShow.
    EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
}

TEST_F(FormsTest, ConsoleIsATopmostDialogWhoseClientAreaHasTheAskedSize)
{
    plat::Form* console = MakeConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(WindowText(WindowOf(console)), "Quorvel 1.0 Console");
    EXPECT_TRUE(GetWindowLongA(WindowOf(console), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongA(WindowOf(console), GWL_STYLE) & WS_CAPTION);
    int width = 0, height = 0, left = 0, top = 0;
    plat::FormGetClientSize(console, width, height);
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 448);
    plat::FormGetPosition(console, left, top);
    EXPECT_EQ(left, 192);
    EXPECT_EQ(top, 107);

    plat::FormSetPosition(console, 0, 0);
    plat::FormSetClientSize(console, 210, 140);
    plat::FormGetPosition(console, left, top);
    plat::FormGetClientSize(console, width, height);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, 210);
    EXPECT_EQ(height, 140);
    // Filled after the resize, then read at the last pixel of 210 x 140: an image still at another
    // size could not be relied on to have the colour there.
    plat::CanvasFill(console, 0x123456);
    EXPECT_EQ(plat::CanvasPixel(console, 209, 139), 0x123456u) << "the image follows the client size";
}

// Pixels of the lava's orange in an icon drawn on black on a form's canvas: the game's
// icon is an island in a sea of lava, the system's own has none.
int LavaPixels(plat::Form* canvas, HICON icon, int size)
{
    // The canvas is used again for the next icon, so the black fill also wipes the one before.
    plat::CanvasFill(canvas, 0x000000);
    // DI_NORMAL draws through the icon's mask, leaving the black where the icon is transparent;
    // the size is forced, so the picture fills exactly the square counted below.
    DrawIconEx(canvas->imageDC, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    int lava = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t pixel = plat::CanvasPixel(canvas, x, y);
            const uint32_t r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            // A pixel counts as one when strong red meets middling green and little blue: 0xFF6400
            // (255, 100, 0) counts, white fails on green and blue, and the black background fails
            // on red.
            lava += r > 150 && g >= 60 && g <= 140 && b < 70;
        }
    return lava;
}

TEST_F(FormsTest, BothFormsShowTheGameIconInBothSizes)
{
    plat::Form* main = MakeMainForm(true);
    plat::Form* console = MakeConsole();
    ASSERT_TRUE(main && console);
    for (plat::Form* form : {main, console})
        for (const auto& [index, metric] : {std::pair{GCLP_HICON, SM_CXICON}, std::pair{GCLP_HICONSM, SM_CXSMICON}}) {
            // The icons are read from the window's class, the big one and the small one in turn,
            // at the sizes the system reports for them.
            const auto icon = reinterpret_cast<HICON>(GetClassLongPtrA(WindowOf(form), index));
            ASSERT_NE(icon, nullptr) << WindowText(WindowOf(form)) << ", class icon " << index;
            const int size = GetSystemMetrics(metric);
            // More than a tenth of the square must be lava: over 102 pixels of a 32 x 32 icon,
            // over 25 of a 16 x 16 one.
            EXPECT_GT(LavaPixels(console, icon, size), size * size / 10)
                << WindowText(WindowOf(form)) << ", " << size << " px";
        }
}

TEST_F(FormsTest, WindowMessagesBecomeTheFormsEvents)
{
    // lParam stands last with a default, so a row names it only where it matters. Zero means no
    // scan code, and the key is then taken from wParam.
    struct Case {
        UINT message;
        WPARAM wParam;
        const char* event;
        LPARAM lParam = 0;
    };
    const Case cases[] = {
        {WM_KEYDOWN, 'W', "down 87"},
        {WM_KEYDOWN, 'W', "repeat 87", LPARAM(1) << 30},  // the key was down already
        {WM_KEYUP, 'W', "up 87"},
        {WM_SYSKEYDOWN, VK_MENU, "down 18"},
        {WM_SYSKEYUP, VK_F10, "up 121"},
        {WM_KEYDOWN, VK_OEM_3, "down 192"},  // the grave accent's key
        {WM_CHAR, 0xE9, "char 233"},         // e acute in Windows-1252
        {WM_CHAR, '`', "char 96"},
        {WM_LBUTTONDOWN, MK_LBUTTON, "mouse down left"},
        {WM_LBUTTONUP, 0, "mouse up left"},
        {WM_RBUTTONDOWN, MK_RBUTTON, "mouse down right"},
        {WM_MBUTTONDOWN, MK_MBUTTON, "mouse down middle"},
        {WM_MBUTTONUP, 0, "mouse up middle"},
        {WM_ACTIVATE, WA_INACTIVE, "deactivate"},
        {WM_CLOSE, 0, "close"},
    };
    Recorder recorder;
    plat::Form* main = MakeMainForm(false, recorder.Events());
    ASSERT_NE(main, nullptr);
    for (const Case& c : cases) {
        recorder.lines.clear();
        // Sent straight to the window procedure, the key messages pass no TranslateMessage, so 'W'
        // brings no character along and one line is the whole expected result.
        SendMessageA(WindowOf(main), c.message, c.wParam, c.lParam);
        EXPECT_EQ(recorder.lines, std::vector<std::string>{c.event}) << "message 0x" << std::hex << c.message;
    }
    EXPECT_TRUE(IsWindow(WindowOf(main))) << "the close event leaves the window to the game";
    recorder.lines.clear();
    SendMessageA(WindowOf(main), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(recorder.lines.empty()) << "becoming active is no deactivation";
}

// Each notch (WHEEL_DELTA) is a press and a release at once; a finer wheel's parts add up.
TEST_F(FormsTest, WheelNotchesArriveAsPressesThatReleaseAtOnce)
{
    Recorder recorder;
    plat::Form* main = MakeMainForm(false, recorder.Events());
    ASSERT_NE(main, nullptr);
    // The turn sits as a signed 16-bit number in the high word of wParam: -240 becomes 0xFF10. The
    // lines are cleared first, so the result holds the events of this turn alone, but the form's
    // count of partial notches carries on from one call to the next, which makes the order of the
    // checks below matter.
    const auto turn = [&](int delta) {
        recorder.lines.clear();
        SendMessageA(WindowOf(main), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
        return recorder.lines;
    };
    const std::vector<std::string> up = {"mouse down wheel up", "mouse up wheel up"};
    const std::vector<std::string> down = {"mouse down wheel down", "mouse up wheel down"};
    EXPECT_EQ(turn(WHEEL_DELTA), up);
    // Two notches in one message come as press, release, press, release, not as two presses
    // followed by two releases.
    EXPECT_EQ(turn(-2 * WHEEL_DELTA), (std::vector<std::string>{down[0], down[1], down[0], down[1]}));
    EXPECT_EQ(turn(WHEEL_DELTA / 2), std::vector<std::string>{});
    EXPECT_EQ(turn(WHEEL_DELTA / 2), up) << "two halves make a notch";
    // -40 and then +40 cancel out, and neither reaches a notch.
    EXPECT_EQ(turn(-WHEEL_DELTA / 3), std::vector<std::string>{});
    EXPECT_EQ(turn(WHEEL_DELTA / 3), std::vector<std::string>{}) << "turned back, nothing is left over";
    // Shows that the remainder is really zero: with -40 left over, 120 would only come to 80 and
    // no notch would be heard.
    EXPECT_EQ(turn(WHEEL_DELTA), up);
    // 250 notches are 30000, still within a signed 16-bit number. Twenty lines are ten presses
    // with their releases, so the other notches of the message are not reported.
    EXPECT_EQ(turn(250 * WHEEL_DELTA).size(), 20u) << "a fast spin gives ten notches";
}

// A key message's lParam: its scan code in bits 16 to 23, bit 24 for the extended keys.
LPARAM ScanCode(int scanCode)
{
    // Extended keys are written with a 0xE0 prefix in the tables below: 0xE048 gives 0x01480000,
    // while plain 0x48 gives 0x00480000. Only the low byte goes into the scan code, and the prefix
    // becomes bit 24.
    return static_cast<LPARAM>(scanCode & 0xFF) << 16 | (scanCode > 0xFF ? LPARAM(1) << 24 : 0);
}

// What a French or German Windows delivers: the virtual-key code of the layout with the
// scan code of the place; the game hears the place.
TEST_F(FormsTest, KeysGoByTheirPlaceWhateverTheLayoutsVirtualKey)
{
    struct Case {
        UINT message;
        WPARAM virtualKey;
        int scanCode;
        const char* event;
    };
    // The scan code wins over the virtual key: 'Z' with 0x15 is heard as 89, which is 'Y'. The
    // extended bit tells keys with the same low byte apart, so VK_UP is 38 with 0xE048 but 104
    // with 0x48, and 0x45 is Num Lock or Pause. With scan code 0 the virtual key is passed on as
    // it is.
    const Case cases[] = {
        {WM_KEYDOWN, 'Z', 0x15, "down 89"},          // German Z where the US Y is: forward
        {WM_KEYUP, 'Z', 0x15, "up 89"},
        {WM_KEYDOWN, 'Y', 0x2C, "down 90"},
        {WM_KEYDOWN, 'Q', 0x1E, "down 65"},          // French Q where the US A is
        {WM_KEYDOWN, VK_OEM_7, 0x29, "down 192"},    // French superscript two: the console
        {WM_KEYDOWN, VK_OEM_5, 0x29, "down 192"},    // German circumflex
        {WM_KEYDOWN, VK_UP, 0xE048, "down 38"},
        {WM_KEYDOWN, VK_UP, 0x48, "down 104"},       // keypad 8 with Num Lock off
        {WM_KEYDOWN, VK_RETURN, 0xE01C, "down 13"},  // keypad enter
        {WM_SYSKEYDOWN, VK_MENU, 0xE038, "down 18"}, // right alt
        {WM_KEYDOWN, VK_NUMLOCK, 0xE045, "down 144"},
        {WM_KEYDOWN, VK_PAUSE, 0x45, "down 19"},
        {WM_KEYDOWN, VK_LEFT, 0, "down 37"},         // made up without a scan code
        {WM_KEYDOWN, 'G', 0, "down 71"},
    };
    Recorder recorder;
    plat::Form* main = MakeMainForm(false, recorder.Events());
    ASSERT_NE(main, nullptr);
    for (const Case& c : cases) {
        recorder.lines.clear();
        SendMessageA(WindowOf(main), c.message, c.virtualKey, ScanCode(c.scanCode));
        EXPECT_EQ(recorder.lines, std::vector<std::string>{c.event})
            << "virtual key " << c.virtualKey << ", scan code 0x" << std::hex << c.scanCode;
    }
    // The last case left its line behind, which would make the check for silence fail.
    recorder.lines.clear();
    SendMessageA(WindowOf(main), WM_KEYDOWN, 0xE8, ScanCode(0x7F));
    EXPECT_TRUE(recorder.lines.empty()) << "a key the game does not know is not heard";
}

TEST_F(FormsTest, RealKeysArriveAsVirtualKeysAndCharacters)
{
    Recorder recorder;
    plat::Form* main = MakeMainForm(false, recorder.Events());
    ASSERT_NE(main, nullptr);
    plat::FormShow(main);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
    // Takes what showing and activating the form left in the queue, so that the cleared record
    // begins with the keys sent below.
    plat::AppProcessEvents();
    recorder.lines.clear();

    // The casts give the list a single element type; 'A' is a char and the VK_ constants are ints.
    for (WORD key : {WORD('A'), WORD(VK_RETURN), WORD(VK_BACK)}) {
        SendKey(key, false);
        SendKey(key, true);
    }
    // Without Shift the A key types a small a, 97. TranslateMessage posts the character while the
    // key-down is handled, and posted messages are fetched before waiting input, so it falls
    // between down and up.
    const std::vector<std::string> expected = {"down 65", "char 97", "up 65", "down 13", "char 13",
                                               "up 13",   "down 8",  "char 8", "up 8"};
    EXPECT_TRUE(PumpUntil([&] { return recorder.lines.size() >= expected.size(); }));
    EXPECT_EQ(recorder.lines, expected);
}

TEST_F(FormsTest, CloseButtonWithoutHandlerHidesTheConsoleAndEndsTheApplicationOnTheMainForm)
{
    // Neither form gets a close handler, so the forms' own default answers WM_CLOSE.
    plat::Form* main = MakeMainForm(false);
    plat::Form* console = MakeConsole();
    ASSERT_TRUE(main && console);
    plat::FormShow(main);
    plat::FormShow(console);
    SendMessageA(WindowOf(console), WM_CLOSE, 0, 0);
    EXPECT_FALSE(plat::FormVisible(console));
    // Hidden but not destroyed, so the console can be shown again.
    EXPECT_TRUE(IsWindow(WindowOf(console)));
    EXPECT_FALSE(plat::AppTerminated());
    SendMessageA(WindowOf(main), WM_CLOSE, 0, 0);
    EXPECT_TRUE(plat::AppTerminated());
}

TEST_F(FormsTest, HidingTheConsoleGivesTheKeyboardBackToTheMainForm)
{
    plat::Form* main = MakeMainForm(false);
    plat::Form* console = MakeConsole();
    ASSERT_TRUE(main && console);
    plat::FormShow(main);
    plat::FormShow(console);
    // The console must have the keyboard first; otherwise the focus the main form got from its own
    // FormShow could satisfy the last check.
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    plat::FormHide(console);
    EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
}

// As when the player clicks the game window: the console hears of it while it is
// being deactivated, and already counts as having lost the keyboard.
TEST_F(FormsTest, ActivatingTheMainFormDeactivatesTheConsole)
{
    // Declared before the handler, which refers to it and reads the form MakeConsole stores here
    // later.
    plat::Form* console = nullptr;
    std::vector<bool> focusedWhenDeactivated;
    plat::FormEvents events;
    events.deactivate = [&] { focusedWhenDeactivated.push_back(plat::FormFocused(console)); };
    plat::Form* main = MakeMainForm(false);
    console = MakeConsole(std::move(events));
    ASSERT_TRUE(main && console);
    plat::FormShow(main);
    plat::FormShow(console);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    plat::FormShow(main);
    EXPECT_TRUE(PumpUntil([&] { return !focusedWhenDeactivated.empty(); }));
    // One element holding false: the handler ran once, and the console had already lost the focus
    // by then.
    EXPECT_EQ(focusedWhenDeactivated, std::vector<bool>{false});
    EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main); }));
}

// A real click on the game window while the console has the keyboard: the game hears the
// button while the console is still the active window, and only then does the click
// activate the game window. The game can thus tell a click that puts the console away.
TEST_F(FormsTest, AClickActivatesTheClickedFormOnlyAfterItsButtonIsHeard)
{
    std::vector<std::string> lines;
    plat::FormEvents mainEvents;
    mainEvents.mouseDown = [&](plat::MouseButton) { lines.push_back("main: mouse down"); };
    mainEvents.mouseUp = [&](plat::MouseButton) { lines.push_back("main: mouse up"); };
    plat::FormEvents consoleEvents;
    consoleEvents.deactivate = [&] { lines.push_back("console: deactivate"); };
    plat::Form* main = MakeMainForm(false, std::move(mainEvents));
    plat::Form* console = MakeConsole(std::move(consoleEvents));
    ASSERT_TRUE(main && console);
    plat::FormShow(main);
    plat::FormShow(console);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
    // Activation messages still waiting could add a line of their own, so they are handled before
    // the record is cleared.
    plat::AppProcessEvents();
    lines.clear();

    // The main form covers 800 x 600 from the origin, and the console's 420-wide client area
    // starts near x = 192 and ends near 612, so x = 700 hits the game window alone.
    SetCursorPos(700, 560);  // on the game window, beside the console
    // Zeroed entries carry no movement, so the click lands where the cursor was just put. One
    // SendInput call keeps press and release together, with no other input between them.
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, clicks, sizeof clicks[0]), 2u);
    // Waits for the focus as well as the three lines, since the click's activation is part of what
    // is tested.
    EXPECT_TRUE(PumpUntil([&] { return lines.size() >= 3 && plat::FormFocused(main); }));
    const std::vector<std::string> expected = {"main: mouse down", "console: deactivate", "main: mouse up"};
    EXPECT_EQ(lines, expected);
}

// The game's console hides itself when it is deactivated, and hiding hands the keyboard
// on, which deactivates it once more.
TEST_F(FormsTest, ConsoleHidingItselfOnDeactivationGivesTheKeyboardBackOnce)
{
    plat::Form* console = nullptr;
    int deactivations = 0;
    plat::FormEvents events;
    events.deactivate = [&] {
        ++deactivations;
        // FormFocused is already false while the console is being deactivated, so the handler
        // hides it from within a hide. That second call has to come to an end by itself, without
        // sending the handler round again and again.
        if (!plat::FormFocused(console))
            plat::FormHide(console);
    };
    plat::Form* main = MakeMainForm(true);
    console = MakeConsole(std::move(events));
    ASSERT_TRUE(main && console);
    plat::FormShow(main);
    // The second round shows that the nested hiding leaves the console fit to be shown and focused
    // again.
    for (int round = 0; round < 2; ++round) {
        plat::FormShow(console);
        ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console); }));
        // Counted from here, so that deactivations during the showing do not weigh against the
        // limit of two: one for losing the keyboard and one for the hiding inside the handler.
        deactivations = 0;
        plat::FormHide(console);
        EXPECT_FALSE(plat::FormVisible(console));
        EXPECT_TRUE(PumpUntil([&] { return plat::FormFocused(main); })) << "round " << round;
        EXPECT_LE(deactivations, 2);
    }
}

TEST_F(FormsTest, ModalLoopEndsWhenTheFormClosesAndLeavesTheOthersEnabled)
{
    plat::Form* main = MakeMainForm(false);
    Recorder recorder;
    plat::FormEvents events = recorder.Events();
    events.close = nullptr;  // the close button hides the console
    // Checked inside the handler because only there is the modal loop running; once FormShowModal
    // has returned, the main form is enabled again.
    events.keyDown = [&](int, bool) { EXPECT_FALSE(IsWindowEnabled(WindowOf(main))) << "the main form waits meanwhile"; };
    plat::Form* console = MakeConsole(std::move(events));
    ASSERT_TRUE(main && console);
    plat::FormShow(main);
    // FormShowModal does not return until the console closes, so its input is queued beforehand.
    // The key goes first, to be handled while the loop is still running; the close then ends it.
    PostMessageA(WindowOf(console), WM_KEYDOWN, VK_SPACE, 0);
    PostMessageA(WindowOf(console), WM_CLOSE, 0, 0);
    plat::FormShowModal(console);
    EXPECT_FALSE(plat::FormVisible(console));
    EXPECT_TRUE(IsWindowEnabled(WindowOf(main)));
}

TEST_F(FormsTest, HandlerExceptionsComeOutOfTheMessageLoop)
{
    plat::FormEvents events;
    int presses = 0;
    events.keyDown = [&](int key, bool) {
        ++presses;
        if (key == VK_F1)
            throw std::runtime_error("Cannot load picture Data/Font.bmp");
    };
    plat::Form* main = MakeMainForm(false, std::move(events));
    ASSERT_NE(main, nullptr);
    // Posted rather than sent, so that the handler is called from within AppProcessEvents and its
    // exception has to travel through the message dispatch.
    PostMessageA(WindowOf(main), WM_KEYDOWN, VK_F1, 0);
    EXPECT_THROW(plat::AppProcessEvents(), std::runtime_error);
    // A second key after the throw: the loop must still deliver it, and the earlier exception must
    // not come out again. Two presses in the end mean that F1 was not delivered twice.
    PostMessageA(WindowOf(main), WM_KEYDOWN, VK_F2, 0);
    EXPECT_NO_THROW(plat::AppProcessEvents());
    EXPECT_EQ(presses, 2);
}

TEST_F(FormsTest, CanvasTextIsTheBuiltInFontAndReachesTheScreenOnRepaint)
{
    plat::Form* console = MakeConsole();
    ASSERT_NE(console, nullptr);
    // At the origin the window is on the screen, which the reading of its pixels further down
    // needs.
    plat::FormSetPosition(console, 0, 0);
    plat::CanvasFill(console, 0x000000);
    plat::CanvasTextOut(console, 7, 14, "A", 0xFFFFFF, 0x000080);
    EXPECT_EQ(plat::CanvasTextWidth("NEW>"), 28);
    EXPECT_EQ(plat::CanvasTextHeight("A"), 14);
    int lit = 0;
    for (int row = 0; row < Font7x14Height; ++row)
        for (int column = 0; column < Font7x14Width; ++column) {
            // Bit 6 of a font row is the leftmost of the 7 columns: column 0 shifts by 6, column 6
            // by 0. The text starts at (7, 14), hence the offsets in the pixel checks.
            const bool on = (Font7x14['A'][row] >> (6 - column)) & 1;
            lit += on;
            ASSERT_EQ(plat::CanvasPixel(console, 7 + column, 14 + row), on ? 0xFFFFFFu : 0x000080u)
                << column << ", " << row;
        }
    // An empty glyph would match a cell of plain background, so some pixels must really be lit.
    EXPECT_GT(lit, 10);

    plat::FormShow(console);
    plat::FormRepaint(console);
    // From here the window's own pixels are read instead of the form's canvas image, so the
    // repaint has to have copied them.
    HDC dc = ::GetDC(WindowOf(console));
    int matching = 0;
    for (int row = 0; row < Font7x14Height; ++row)
        for (int column = 0; column < Font7x14Width; ++column) {
            // GDI keeps red in the lowest byte, so the canvas colour 0x000080 has to be given as
            // RGB(0, 0, 128) to compare equal.
            const COLORREF expected = (Font7x14['A'][row] >> (6 - column)) & 1 ? RGB(255, 255, 255) : RGB(0, 0, 128);
            // Counting the matches keeps the loop from leaving the test early, as a fatal check
            // would, and so ReleaseDC is always reached. The whole cell is 7 x 14 = 98 pixels.
            matching += GetPixel(dc, 7 + column, 14 + row) == expected;
        }
    EXPECT_EQ(GetPixel(dc, 100, 100), RGB(0, 0, 0));
    ::ReleaseDC(WindowOf(console), dc);
    EXPECT_EQ(matching, Font7x14Width * Font7x14Height);
}

TEST_F(FormsTest, CursorIsReadAndMovedInScreenCoordinatesAndHiddenOverTheGameWindow)
{
    plat::Form* main = MakeMainForm(false);
    ASSERT_NE(main, nullptr);
    plat::FormShow(main);
    plat::SetCursorPos(400, 300);
    int x = 0, y = 0;
    plat::GetCursorPos(x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);

    // Puts a known pointer in place first, so that the null cursor at the end can only come from
    // the form's answer to WM_SETCURSOR.
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    // Sends what Windows sends when the mouse moves over the client area, which makes the result
    // independent of where the real pointer is.
    const auto pointerOverClientArea = [main] {
        SendMessageA(WindowOf(main), WM_SETCURSOR, reinterpret_cast<WPARAM>(WindowOf(main)),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    };
    pointerOverClientArea();
    EXPECT_NE(GetCursor(), nullptr) << "a form shows the pointer until asked not to";
    plat::FormHideCursor(main);
    pointerOverClientArea();
    EXPECT_EQ(GetCursor(), nullptr);
}

class AppLoopTest : public WindowTest {};

TEST_F(AppLoopTest, IdleRunsBackToBackUntilDoneThenWaitsForTheNextMessage)
{
    int calls = 0;
    plat::AppSetIdleHandler([&](bool& done) {
        ++calls;
        // The first two calls leave done false, so the loop calls again at once. The third sets
        // it, and the loop then sleeps until a message comes.
        done = calls >= 3;
        // Without a window the timer's message goes to the thread's queue; it is what wakes the
        // loop for the fourth call, which ends it.
        if (calls == 3)
            SetTimer(nullptr, 0, 50, nullptr);  // the next message, a while later
        if (calls == 4)
            plat::AppTerminate();
    });
    const double start = plat::AppClockSeconds();
    plat::AppRun();
    EXPECT_EQ(calls, 4);
    // The limit stays below the timer's 50 ms to leave room for its coarse ticks, yet far above
    // what four calls without a wait would take.
    EXPECT_GE(plat::AppClockSeconds() - start, 0.03) << "the fourth call waited for the timer's message";
    plat::AppRun();
    EXPECT_EQ(calls, 4) << "AppRun returns at once once terminated";
}

TEST_F(AppLoopTest, QuitMessageEndsTheLoop)
{
    plat::AppSetIdleHandler([](bool& done) {
        // With done set the loop goes on to wait for a message, and the WM_QUIT posted here is the
        // one it finds.
        done = true;
        PostQuitMessage(0);
    });
    plat::AppRun();
    EXPECT_TRUE(plat::AppTerminated());
}

TEST_F(AppLoopTest, ExceptionDisplayGoesToTheReplacementBox)
{
    std::string shown;
    plat::AppSetTitle("Quorvel 3D");
    // The replacement takes the message as a string, so the test can compare it without a real box
    // waiting for a click.
    plat::AppSetExceptionBox([&](const std::string& message) { shown = message; });
    plat::AppShowException("Cannot load picture Data\\textures\\grass.bmp: not a Windows bitmap");
    EXPECT_EQ(shown, "Cannot load picture Data\\textures\\grass.bmp: not a Windows bitmap");
    EXPECT_EQ(plat::AppTitle(), "Quorvel 3D");
}

TEST(AppPathTest, ExecutablePathIsTheFullWindowsPathOfThisProgram)
{
    const std::string path = plat::AppExecutablePath();
    // Fatal, because substr throws when its start lies beyond the end of a shorter path.
    ASSERT_GT(path.size(), 3u);
    // A full path has a drive letter and then a colon and backslash, as in C:\, so a relative path
    // fails here.
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_EQ(path.substr(path.rfind(plat::PathSeparator) + 1), "win32_tests.exe");
}

}  // namespace
