// The application over Win32: registering the window classes, the message pump and its
// wait, the message box, the performance counter, the sleep and the executable's path.
// The loop itself is the shared one (common/app.cpp).
#include "application.h"

#include <vector>

#include "internal.h"
#include "native.h"
// after windows.h, which it needs
#include <mmsystem.h>

namespace plat {

namespace {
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
        AppTerminate();
    else if (result > 0)
        Dispatch(message);
}

bool OpenNativeApplication(std::string& error)
{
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

void CloseNativeApplication()
{
    if (!Initialized)
        return;
    timeEndPeriod(1);
    Initialized = false;
}

void DispatchPendingEvents()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            AppTerminate();
            continue;
        }
        Dispatch(message);
    }
}

void WaitForEvents()
{
    WaitMessage();
}

// Win32 reports the faults of its windows as results of the calls: there are none to hand over.
std::vector<std::string> TakeWindowFaults()
{
    return {};
}

void ShowMessageBox(const std::string& title, const std::string& message)
{
    // Owned by the window in front (the console, during start-up), the box stays above it.
    FormEventsHeld = true;
    MessageBoxA(GetActiveWindow(), message.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    FormEventsHeld = false;
}

// Windows gives back what its libraries keep for a thread by itself.
void EndNativeThread() {}

uint64_t CounterTicks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t CounterFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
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
