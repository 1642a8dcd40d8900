#include "x_input.h"

#include <X11/Xlib.h>

XConnection::XConnection() : display(XOpenDisplay(nullptr)) {}

XConnection::~XConnection()
{
    if (display)
        XCloseDisplay(display);
}

HeldOnDisplay HeldNow(const XConnection& x)
{
    HeldOnDisplay held;
    char keys[32];
    XQueryKeymap(x.display, keys);
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            held.keys.push_back(code);
    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned int mask = 0;
    XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    for (int button = 1; button <= 5; ++button)
        if (mask & (Button1Mask << (button - 1)))
            held.buttons.push_back(button);
    return held;
}

int KeyCodeOf(const XConnection& x, const std::string& key)
{
    return XKeysymToKeycode(x.display, XStringToKeysym(key.c_str()));
}

namespace {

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
    SetAutoRepeat(x_.display, AutoRepeatModeOn);
}
