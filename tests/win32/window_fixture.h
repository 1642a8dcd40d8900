// A test of the Windows layer that needs the desktop: under Wine it fails when DISPLAY
// is unset. It opens the application for every test and closes it again with
// the forms the test made. (The desktop's focus and cursor are shared: ctest runs the
// programs that use it one at a time.)
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "application.h"
#include "forms.h"
#include "internal.h"
#include "testing.h"

// The Win32 window of a form.
inline HWND WindowOf(const plat::Form* form)
{
    return static_cast<HWND>(plat::FormNativeWindow(form));
}

inline bool UnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// A key as the keyboard sends it, to the window with the focus.
// The keys of the block between the letters and the keypad, which a keyboard sends with the
// extended prefix; without it their scan code is the keypad key in the same place.
inline bool IsExtendedKey(WORD virtualKey)
{
    switch (virtualKey) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        return true;
    default:
        return false;
    }
}

inline void SendKey(WORD virtualKey, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(virtualKey) ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &input, sizeof input);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(!UnderWine() || std::getenv("DISPLAY")) << "needs a display: under Wine, DISPLAY is not set";
        std::string error;
        ASSERT_TRUE(plat::AppInitialize(error)) << error;
    }

    void TearDown() override
    {
        for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
            plat::DestroyForm(*it);
        plat::AppSetExceptionBox(nullptr);
        plat::AppFinalize();
    }

    plat::Form* MakeForm(const plat::FormDesc& desc, plat::FormEvents events = {})
    {
        plat::Form* form = plat::CreateForm(desc, std::move(events));
        if (form)
            forms_.push_back(form);
        return form;
    }

    // The game's main window: borderless, 800 x 600 at (0, 0).
    static plat::FormDesc MainFormDesc(bool openGL)
    {
        plat::FormDesc desc;
        desc.caption = "Dru Zandor 3D";
        desc.clientWidth = 800;
        desc.clientHeight = 600;
        desc.openGL = openGL;
        return desc;
    }

    plat::Form* MakeMainForm(bool openGL, plat::FormEvents events = {})
    {
        return MakeForm(MainFormDesc(openGL), std::move(events));
    }

    // The console: a topmost dialog of 60 x 32 cells of the 7 x 14 font.
    plat::Form* MakeConsole(plat::FormEvents events = {})
    {
        plat::FormDesc desc;
        desc.caption = "Quorvel 1.0 Console";
        desc.left = 192;
        desc.top = 107;
        desc.clientWidth = 60 * 7;
        desc.clientHeight = 32 * 14;
        desc.border = plat::FormBorder::Dialog;
        desc.stayOnTop = true;
        return MakeForm(desc, std::move(events));
    }

    // Handles messages until the condition holds; false when it still fails after two seconds.
    static bool PumpUntil(const std::function<bool()>& condition)
    {
        const double end = plat::AppClockSeconds() + 2.0;
        while (!condition()) {
            if (plat::AppClockSeconds() > end)
                return false;
            plat::AppProcessEvents();
            plat::AppSleep(0.005);
        }
        return true;
    }

private:
    std::vector<plat::Form*> forms_;
};
