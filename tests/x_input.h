// Keys and buttons of the X display, pressed from outside through xdotool as a player's
// would be, and the display's keyboard state (x_input.cpp, over Xlib, whose macros stay
// out of here). A key a test holds is released when its HeldInput goes, however the test
// ends: a key left down reaches the next test's windows.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// xdotool with the given arguments, e.g. "key Escape"; the X server queues what it sends.
inline void Xdotool(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

class HeldInput {
public:
    HeldInput() = default;
    ~HeldInput()
    {
        while (!releases_.empty())
            Release(releases_.back());
    }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    void KeyDown(const std::string& key) { Press("keydown " + key, "keyup " + key); }
    void KeyUp(const std::string& key) { Release("keyup " + key); }
    void ButtonDown(int button) { Press("mousedown " + std::to_string(button), "mouseup " + std::to_string(button)); }
    void ButtonUp(int button) { Release("mouseup " + std::to_string(button)); }

private:
    void Press(const std::string& press, const std::string& release)
    {
        releases_.push_back(release);
        Xdotool(press);
    }
    void Release(const std::string& release)
    {
        releases_.erase(std::find(releases_.begin(), releases_.end(), release));
        Xdotool(release);
    }

    std::vector<std::string> releases_;  // what undoes each press still held, oldest first
};

struct _XDisplay;  // Xlib's Display

// A connection of our own to the display of DISPLAY; null when it cannot be opened.
class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    _XDisplay* const display;
};

// A small window of another program in the bottom-right corner of the screen, beside the
// game's windows: what Alt+Tab would give the keyboard to.
class OtherProgramWindow {
public:
    OtherProgramWindow();
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;
    void TakeKeyboard();  // the X input focus moves here
    bool HasKeyboard();   // the X input focus is here

private:
    XConnection x_;
    unsigned long window_ = 0;
};

// The key codes down on the display and its pointer buttons down (1 the left one).
struct HeldOnDisplay {
    std::vector<int> keys, buttons;
};
HeldOnDisplay HeldNow(const XConnection& x);
// The key code of a key named as xdotool names it, e.g. "space".
int KeyCodeOf(const XConnection& x, const std::string& key);

// The display's automatic key repeat off for the life of the object, for a test that holds
// a key longer than the repeat's delay (0.66 s on Xvfb) and must see only one press.
class NoAutoRepeat {
public:
    NoAutoRepeat();
    ~NoAutoRepeat();
    NoAutoRepeat(const NoAutoRepeat&) = delete;
    NoAutoRepeat& operator=(const NoAutoRepeat&) = delete;

private:
    XConnection x_;
};
