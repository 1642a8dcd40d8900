// The kit's screen and input objects. The screen switches the display through
// ChangeDisplaySettings, only to exactly the mode asked for; the input object has nothing
// to open, since keys and the mouse reach the game through its window's messages.
#include "internal.h"
#include "ndx.h"

namespace {
constexpr int Failed = 1;
}  // namespace

NDX_Screen::NDX_Screen() = default;

NDX_Screen::~NDX_Screen()
{
    if (!fullScreen_)
        return;
    ChangeDisplaySettingsA(nullptr, 0);  // back to the desktop mode
    if (plat::FormAlive(window_))
        SetWindowPos(window_->window, nullptr, savedLeft_, savedTop_, savedWidth_, savedHeight_,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

int NDX_Screen::CreateDirectDraw()
{
    opened_ = true;
    return 0;
}

// The mode is tried first, so that a display that cannot take it is left alone.
int NDX_Screen::SetMode(int flags, plat::Form* window, int width, int height, int bitsPerPixel)
{
    if (!opened_ || flags != 0 || fullScreen_ || !plat::FormAlive(window))
        return Failed;
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (ChangeDisplaySettingsA(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
        return Failed;
    RECT saved = {};
    GetWindowRect(window->window, &saved);  // before Windows moves it to fit the new mode
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
        return Failed;
    savedLeft_ = saved.left;
    savedTop_ = saved.top;
    savedWidth_ = saved.right - saved.left;
    savedHeight_ = saved.bottom - saved.top;
    window_ = window;
    fullScreen_ = true;
    SetWindowPos(window->window, HWND_TOP, 0, 0, width, height, SWP_NOACTIVATE);
    return 0;
}

int NDX_Input::Create(void*, plat::Form*)
{
    return 0;
}

