// The application object as both systems run it: the title, the idle-driven loop, the
// end, the exception display and the clock, over the event pump, message box and counter
// each implementation gives (native.h).
#include <cstdio>
#include <system_error>

#include "application.h"
#include "native.h"
#include "testing.h"

namespace plat {

namespace {
std::string Title;
IdleHandler Idle;
ExceptionBox Box;
FaultReport Faults;
std::function<void()> SuddenEndSave;
bool Terminated = false;
}  // namespace

bool AppInitialize(std::string& error)
{
    Terminated = false;
    Idle = nullptr;
    return OpenNativeApplication(error);
}

void AppFinalize()
{
    Idle = nullptr;
    CloseNativeApplication();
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

// Between events, never from inside the window system, where they happened.
void ReportWindowFaults()
{
    for (const std::string& fault : TakeWindowFaults())
        if (Faults)
            Faults(fault);
}

void AppProcessEvents()
{
    DispatchPendingEvents();
    ReportWindowFaults();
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
            WaitForEvents();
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

void AppSetSuddenEndSave(std::function<void()> save)
{
    SuddenEndSave = std::move(save);
}

void SaveBeforeSuddenEnd()
{
    if (SuddenEndSave)
        SuddenEndSave();
    std::fflush(stderr);
}

void AppShowException(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    if (Box) {
        Box(message);
        return;
    }
    ShowMessageBox(Title, message);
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
    return static_cast<double>(CounterTicks()) / static_cast<double>(CounterFrequency());
}

BackgroundTask::BackgroundTask(std::function<void()> work)
{
    const auto run = [](const std::function<void()>& task) {
        task();
        EndNativeThread();
    };
    try {
        thread_ = std::thread(run, work);  // a copy: the work is still here if no thread starts
    } catch (const std::system_error&) {
        work();
    }
}

BackgroundTask::~BackgroundTask()
{
    Wait();
}

void BackgroundTask::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

}  // namespace plat
