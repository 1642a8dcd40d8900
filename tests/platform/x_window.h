// The X connection and window behind a form, for the tests that ask X itself. Include it
// after the game's headers: Xlib's macros (None, Bool, ...) would rewrite them.
#pragma once
#include "display_fixture.h"
// After the game's headers.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

// Both null where the form is not on X.
struct XWindowOfForm {
    Display* display = nullptr;
    Window window = 0;
};

inline XWindowOfForm OnX(const plat::Form* form)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(WindowOf(form), &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}
