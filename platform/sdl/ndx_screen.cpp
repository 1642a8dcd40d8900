// The kit's screen and input objects. The screen switches the game window to full screen
// only at exactly the mode asked for; the input object has nothing to open, since keys and
// the mouse reach the game through its window's events.
#include "internal.h"
#include "ndx.h"

NDX_Screen::NDX_Screen() = default;

NDX_Screen::~NDX_Screen()
{
    if (!fullScreen_ || !plat::FormAlive(window_))
        return;
    SDL_Window* window = window_->window;
    SDL_SetWindowFullscreen(window, 0);  // back to the desktop mode
    // With no window manager nobody puts the window back.
    SDL_SetWindowSize(window, savedWidth_, savedHeight_);
    SDL_SetWindowPosition(window, savedLeft_, savedTop_);
}

int NDX_Screen::CreateDirectDraw()
{
    opened_ = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumVideoDisplays() > 0;
    return opened_ ? 0 : 1;
}

int NDX_Screen::SetMode(int flags, plat::Form* window, int width, int height, int)
{
    if (!opened_ || flags != 0 || fullScreen_ || !plat::FormAlive(window))
        return 1;
    const int display = SDL_GetWindowDisplayIndex(window->window);
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest{};
    // The closest mode may be another size (Xvfb answers its one mode to every request).
    if (display < 0 || !SDL_GetClosestDisplayMode(display, &wanted, &closest) || closest.w != width ||
        closest.h != height)
        return 1;
    SDL_GetWindowPosition(window->window, &savedLeft_, &savedTop_);
    SDL_GetWindowSize(window->window, &savedWidth_, &savedHeight_);
    if (SDL_SetWindowDisplayMode(window->window, &closest) != 0 ||
        SDL_SetWindowFullscreen(window->window, SDL_WINDOW_FULLSCREEN) != 0)
        return 1;
    window_ = window;
    fullScreen_ = true;
    return 0;
}

int NDX_Input::Create(void*, plat::Form*)
{
    return 0;
}
