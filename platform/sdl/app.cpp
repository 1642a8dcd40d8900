// The application object over SDL: start, the idle-driven message loop, the end,
// the exception display, the clock and the executable's path.
#include "application.h"

#include <SDL2/SDL.h>
#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>
#include <utility>

#include "internal.h"

namespace plat {

namespace {
std::string Title;
IdleHandler Idle;
ExceptionBox Box;
FaultReport Faults;
bool Terminated = false;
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

#ifdef __linux__
int PinLibrary(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

// Between events, never from inside the window system, where they happened.
void ReportFaults()
{
    for (const std::string& fault : TakeXErrors())
        if (Faults)
            Faults(fault);
}
}  // namespace

void PinLoadedLibraries()
{
#ifdef __linux__
    dl_iterate_phdr(PinLibrary, nullptr);
#endif
}

// A signal does not wake SDL's wait: a waiting loop looks at it this often.
void WaitAndDispatchEvent()
{
    constexpr int EndSignalCheckMs = 50;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, EndSignalCheckMs))
        DispatchEvent(event);
    ReportFaults();
}

bool AppInitialize(std::string& error)
{
    Terminated = false;
    // A signal that came while the program was loading counts for its first run.
    static bool firstRun = true;
    if (!std::exchange(firstRun, false))
        ForgetEndSignal();
    Idle = nullptr;
    CatchEndSignals();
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

void AppFinalize()
{
    Idle = nullptr;
    if (!Initialized)
        return;
    DestroyAllForms();
    PinLoadedLibraries();
    RemoveXErrorHandler();
    SDL_Quit();
    Initialized = false;
}

void AppSetTitle(const std::string& title)
{
    Title = title;
}

const std::string& AppTitle()
{
    return Title;
}

void AppSetIdleHandler(IdleHandler handler)
{
    Idle = std::move(handler);
}

void AppProcessEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        DispatchEvent(event);
    ReportFaults();
}

void AppRun()
{
    while (!AppTerminated()) {
        AppProcessEvents();
        if (AppTerminated())
            break;
        bool done = true;
        if (Idle)
            Idle(done);
        if (done && !AppTerminated())
            WaitAndDispatchEvent();
    }
}

void AppTerminate()
{
    Terminated = true;
}

bool AppTerminated()
{
    return Terminated || EndSignalArrived();
}

void AppShowException(const std::string& message)
{
    std::cerr << message << std::endl;
    if (Box) {
        Box(message);
        return;
    }
    ShowWatchedMessageBox(Title, message);
}

void AppSetExceptionBox(ExceptionBox box)
{
    Box = std::move(box);
}

void AppSetFaultReport(FaultReport report)
{
    Faults = std::move(report);
}

double AppClockSeconds()
{
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void AppSleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string AppExecutablePath()
{
    std::error_code failure;
    const std::filesystem::path path = std::filesystem::canonical("/proc/self/exe", failure);
    return failure ? std::string() : path.string();
}

}  // namespace plat
