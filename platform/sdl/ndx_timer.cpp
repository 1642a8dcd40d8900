// The kit's frame timer over SDL's high-resolution counter.
#include <SDL2/SDL.h>

#include "ndx.h"

NDX_Timer::NDX_Timer()
    : reference_(SDL_GetPerformanceCounter()), frequency_(static_cast<double>(SDL_GetPerformanceFrequency()))
{
}

void NDX_Timer::Reset()
{
    reference_ = SDL_GetPerformanceCounter();
}

double NDX_Timer::Elapsed(double scale)
{
    // This one reading both ends the measured interval and starts the next, so time between two
    // consecutive calls to Elapsed is neither lost nor counted twice.
    const unsigned long long now = SDL_GetPerformanceCounter();
    const double seconds = static_cast<double>(now - reference_) / frequency_;
    reference_ = now;
    return seconds * scale;
}
