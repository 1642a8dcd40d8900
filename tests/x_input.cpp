/*
 * Reads and changes the state of an X display for tests, through connections separate from the
 * program under test. Each window or repeat switch owns its connection and undoes its change
 * before that connection closes. Xlib queues requests, so changes end with XSync, which returns
 * once the server has processed them.
 */
#include "x_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

XConnection::XConnection() : display(XOpenDisplay(nullptr)) {}

XConnection::~XConnection()
{
    if (display)
        XCloseDisplay(display);
}

HeldOnDisplay HeldNow(const XConnection& x)
{
    HeldOnDisplay held;
    // The server returns 256 bits, one for each key code: code 65 is bit 1 of byte 8.
    char keys[32];
    XQueryKeymap(x.display, keys);
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            held.keys.push_back(code);
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned int mask = 0;
    XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    // The button masks are consecutive bits, so button 3 tests Button1Mask shifted by 2.
    for (int button = 1; button <= 5; ++button)
        if (mask & (Button1Mask << (button - 1)))
            held.buttons.push_back(button);
    return held;
}

int KeyCodeOf(const XConnection& x, const std::string& key)
{
    return XKeysymToKeycode(x.display, XStringToKeysym(key.c_str()));
}

OtherProgramWindow::OtherProgramWindow()
{
    if (!x_.display)
        return;
    const int screen = DefaultScreen(x_.display);
    const int width = DisplayWidth(x_.display, screen), height = DisplayHeight(x_.display, screen);
    // On an 800 x 600 screen the window starts at 740, 540 and leaves 10 pixels to the right and
    // below.
    window_ = XCreateSimpleWindow(x_.display, DefaultRootWindow(x_.display), width - 60, height - 60, 50, 50, 0, 0,
                                  WhitePixel(x_.display, screen));
    // Open in the background: a desktop manager would otherwise give it the keyboard at once.
    const long noUserTime = 0;
    // Format 32 data is passed to Xlib as longs, even where a long has 64 bits.
    XChangeProperty(x_.display, window_, XInternAtom(x_.display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&noUserTime), 1);
    XMapRaised(x_.display, window_);
    XSync(x_.display, False);
}

OtherProgramWindow::~OtherProgramWindow()
{
    if (window_) {
        XDestroyWindow(x_.display, window_);
        XSync(x_.display, False);
    }
}

// A window manager may take a moment to map it; the focus can only go to a viewable window.
void OtherProgramWindow::TakeKeyboard()
{
    ASSERT_NE(window_, 0u) << "cannot open the display";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(x_.display, window_, &attributes) && attributes.map_state != IsViewable) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the other window never became viewable";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Focusing a window that is not viewable is a BadMatch error, which Xlib's default handler
    // answers by ending the program; hence the wait above.
    XSetInputFocus(x_.display, window_, RevertToPointerRoot, CurrentTime);
    XSync(x_.display, False);
}

bool OtherProgramWindow::HasKeyboard()
{
    Window focus = 0;
    int revertTo = 0;
    return window_ && XGetInputFocus(x_.display, &focus, &revertTo) && focus == window_;
}

namespace {

// A void function because ASSERT macros return from their function, which does not compile in a
// constructor or destructor.
void SetAutoRepeat(Display* display, int mode)
{
    ASSERT_NE(display, nullptr) << "cannot open the display";
    XKeyboardControl control{};
    control.auto_repeat_mode = mode;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    XSync(display, False);
}

}  // namespace

NoAutoRepeat::NoAutoRepeat()
{
    SetAutoRepeat(x_.display, AutoRepeatModeOff);
}

NoAutoRepeat::~NoAutoRepeat()
{
    // The server keeps this setting after the connection closes, so it must be switched back here.
    SetAutoRepeat(x_.display, AutoRepeatModeOn);
}
