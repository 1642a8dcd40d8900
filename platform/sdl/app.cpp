// The application over SDL: opening the display and its events, the event pump and its
// wait, the counter and the sleep. The loop itself is the shared one (common/app.cpp); the
// executable's path is read from /proc (platform/posix/process.cpp).
#include "application.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>
#include <utility>

#include "internal.h"
#include "native.h"
#include "process.h"

namespace plat {

namespace {
bool Initialized = false;

// SDL falls back to drivers that open no screen at all; a player needs a real one.
// SDL_VIDEODRIVER in the environment still chooses.
void AskForRealDisplays()
{
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev")
            continue;
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
}  // namespace

// A signal does not wake SDL's wait: a waiting loop looks at it this often.
void WaitAndDispatchEvent()
{
    constexpr int EndSignalCheckMs = 50;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, EndSignalCheckMs))
        DispatchEvent(event);
    ReportWindowFaults();
}

bool OpenNativeApplication(std::string& error)
{
    // A signal that came while the program was loading counts for its first run.
    static bool firstRun = true;
    if (!std::exchange(firstRun, false))
        ForgetEndSignal();
    CatchEndSignals();
    CatchDisplayLoss();
    if (Initialized)
        return true;
    // A window surface must not be backed by a renderer: that would take the main
    // window's GL context away every time the console is drawn.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The game keeps running full screen while the console has the keyboard.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    AskForRealDisplays();
    // No timer subsystem: the game uses none, and its thread, running while X reads the
    // input method's tables, would make every character of that read take a lock.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("Cannot open the display: ") + SDL_GetError();
        return false;
    }
    Initialized = true;
    InstallXErrorHandler();
    CursorReset();
    return true;
}

void CloseNativeApplication()
{
    if (!Initialized)
        return;
    DestroyAllForms();
    PinLoadedLibraries();
    RemoveXErrorHandler();
    SDL_Quit();
    Initialized = false;
}

void DispatchPendingEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        DispatchEvent(event);
}

void WaitForEvents()
{
    WaitAndDispatchEvent();
}

std::vector<std::string> TakeWindowFaults()
{
    return TakeXErrors();
}

// SDL keeps its error text and other data for each thread that calls it, and gives them
// back by itself only for its own threads.
void EndNativeThread()
{
    SDL_TLSCleanup();
}

uint64_t CounterTicks()
{
    return SDL_GetPerformanceCounter();
}

uint64_t CounterFrequency()
{
    return SDL_GetPerformanceFrequency();
}

void AppSleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace plat
