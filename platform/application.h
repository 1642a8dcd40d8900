// The application object: start, message loop with an idle handler, orderly end,
// and the standard display for errors that reach the top.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <thread>

namespace plat {

// Opens the display and the event system; starts a new run (not terminated, no idle handler).
// False, with the reason in error, when there is no display that shows windows.
bool AppInitialize(std::string& error);
// Releases everything AppInitialize opened, forms still open included (destroying them
// afterwards does nothing); the last platform call of a run.
void AppFinalize();
// The application's title, used where the platform shows one (message boxes).
void AppSetTitle(const std::string& title);
const std::string& AppTitle();

// Called whenever the event queue is empty; done = false asks for the next call at once,
// done = true waits for the next event before calling again.
using IdleHandler = std::function<void(bool& done)>;
void AppSetIdleHandler(IdleHandler handler);
// Dispatches events and idle calls until AppTerminate; returns at once if it was already called.
void AppRun();
// Handles every pending event once, without idle calls (modal loops and tests use it).
void AppProcessEvents();
// Asks AppRun to return after the current event; also what a window manager's quit does, and
// on Linux SIGTERM, SIGINT, SIGHUP and SIGQUIT (from the first AppInitialize on; in the game's
// program from its loading on, and one that came before counts for the first run).
void AppTerminate();
// True once the end was asked for; work that takes long (start-up, files of commands) looks
// at it between its steps and stops there.
bool AppTerminated();
// When the program must end at once, without going back to its loop (Linux: the connection to
// the display lost, status 1; Windows: the session ending, status 0), save is called first to
// keep what the player made. It must not touch a form; no static destructor runs after it.
void AppSetSuddenEndSave(std::function<void()> save);

// The standard exception display: a message box titled with the application title,
// and the same text on standard error. Blocks until the box is closed, or until the end is
// asked for (the box then goes at once); the box never outlives the program.
void AppShowException(const std::string& message);
// Faults of the window system the application survives, one line each, handed over
// between events (they are on standard error already).
using FaultReport = std::function<void(const std::string& line)>;
void AppSetFaultReport(FaultReport report);

// Work on a thread of its own, for a step of the start-up that needs nothing the steps after
// it make; done at once where no thread can be had. Wait, and the destructor, return once the
// work is done. The work may call the platform's sound kit and files, not its forms.
class BackgroundTask {
public:
    explicit BackgroundTask(std::function<void()> work);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    void Wait();

private:
    std::thread thread_;
};

// A monotonic clock in seconds, and a sleep; the frame loop paces itself with them
// where the display cannot wait for its refresh.
double AppClockSeconds();
void AppSleep(double seconds);

// Full path of the running executable, symbolic links resolved.
std::string AppExecutablePath();
// Separator of the platform's paths ('/'; '\\' on Windows, which also accepts '/').
#ifdef _WIN32
constexpr char PathSeparator = '\\';
#else
constexpr char PathSeparator = '/';
#endif
// A path written with '/' in the platform's own separators: for the system and for the
// messages a player reads.
inline std::string NativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', PathSeparator);
    return path;
}

}  // namespace plat
