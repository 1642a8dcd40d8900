// The cursor in screen coordinates. While a form that hides the pointer has the keyboard,
// the mouse is in relative mode and the position is ours, moved by relative motion and set
// by SetCursorPos without a warp; otherwise it follows the real pointer, which SetCursorPos warps.
#include "internal.h"

namespace plat {

namespace {
int CursorX = 0, CursorY = 0;

bool Relative()
{
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}
}  // namespace

void CursorReset()
{
    SDL_GetGlobalMouseState(&CursorX, &CursorY);
}

void CursorMotion(const SDL_MouseMotionEvent& motion)
{
    if (Relative()) {
        CursorX += motion.xrel;
        CursorY += motion.yrel;
        return;
    }
    // A warp's own motion lands where the warp put the pointer, so it moves nothing here.
    const Form* form = FormFromWindowId(motion.windowID);
    if (!form)
        return;
    int left = 0, top = 0;
    SDL_GetWindowPosition(form->window, &left, &top);
    CursorX = left + motion.x;
    CursorY = top + motion.y;
}

void UpdateMouseMode()
{
    const Form* focus = nullptr;
    if (SDL_Window* window = SDL_GetKeyboardFocus())
        focus = FormFromWindowId(SDL_GetWindowID(window));
    const bool relative = focus && focus->hideCursor;
    if (relative == Relative())
        return;
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    if (!relative)
        SDL_WarpMouseGlobal(CursorX, CursorY);
}

void GetCursorPos(int& x, int& y)
{
    x = CursorX;
    y = CursorY;
}

void SetCursorPos(int x, int y)
{
    CursorX = x;
    CursorY = y;
    if (!Relative())
        SDL_WarpMouseGlobal(x, y);
}

}  // namespace plat
