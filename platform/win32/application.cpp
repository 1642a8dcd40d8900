// The application object over Win32: start, the PeekMessage loop with its idle handler,
// the end, the exception display, the performance-counter clock and the executable's path.
#include "application.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "internal.h"
// after windows.h, which it needs
#include <mmsystem.h>

namespace plat {

namespace {
std::string Title;
IdleHandler Idle;
ExceptionBox Box;
std::function<void()> SaveBeforeSuddenEnd;
bool Terminated = false;
bool Initialized = false;

void Dispatch(const MSG& message)
{
    TranslateMessage(&message);
    DispatchMessageA(&message);
    RethrowHandlerException();
}
}  // namespace

void WaitAndDispatchMessage()
{
    MSG message;
    const BOOL result = GetMessageA(&message, nullptr, 0, 0);
    if (result == 0)
        Terminated = true;
    else if (result > 0)
        Dispatch(message);
}

bool AppInitialize(std::string& error)
{
    Terminated = false;
    Idle = nullptr;
    if (Initialized)
        return true;
    // Window sizes and the cursor are in the display's own pixels, whatever its scaling.
    SetProcessDPIAware();
    if (!RegisterFormClasses()) {
        error = "Cannot register the window class (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Sleep and the message waits to the millisecond, for frame pacing.
    timeBeginPeriod(1);
    Initialized = true;
    return true;
}

void AppFinalize()
{
    Idle = nullptr;
    if (!Initialized)
        return;
    timeEndPeriod(1);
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
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            Terminated = true;
            continue;
        }
        Dispatch(message);
    }
}

void AppRun()
{
    while (!Terminated) {
        AppProcessEvents();
        if (Terminated)
            break;
        bool done = true;
        if (Idle)
            Idle(done);
        if (done && !Terminated)
            WaitMessage();
    }
}

void AppTerminate()
{
    Terminated = true;
}

bool AppTerminated()
{
    return Terminated;
}

void AppSetSuddenEndSave(std::function<void()> save)
{
    SaveBeforeSuddenEnd = std::move(save);
}

void EndWithSession()
{
    if (SaveBeforeSuddenEnd)
        SaveBeforeSuddenEnd();
    std::fflush(stderr);
    ExitProcess(0);
}

void AppShowException(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    if (Box) {
        Box(message);
        return;
    }
    // Owned by the window in front (the console, during start-up), the box stays above it.
    FormEventsHeld = true;
    MessageBoxA(GetActiveWindow(), message.c_str(), Title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    FormEventsHeld = false;
}

void AppSetExceptionBox(ExceptionBox box)
{
    Box = std::move(box);
}

// Win32 reports the faults of its windows as results of the calls: nothing comes here.
void AppSetFaultReport(FaultReport)
{
}

double AppClockSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void AppSleep(double seconds)
{
    if (seconds > 0)
        Sleep(static_cast<DWORD>(seconds * 1000.0 + 0.5));
}

std::string AppExecutablePath()
{
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return std::string(path.data(), length);
        path.resize(path.size() * 2);  // cut short: the path is longer than the buffer
    }
}

}  // namespace plat
