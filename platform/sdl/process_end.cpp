// How the process ends, whatever happens to it. SIGTERM, SIGINT, SIGHUP (a closing terminal)
// and SIGQUIT ask for the game's own orderly end; SIGXFSZ is ignored, so that a file-size
// limit comes back as a write error with its reason. A lost display leaves nothing to go
// back to: what the player made is saved there and then, and the process ends before
// anything can touch the dead connection or run a static destructor. The error box is a
// child process of SDL's: it dies with the game, and a signal to end takes it down.
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>

#include "application.h"
#include "internal.h"
// Last: its macros (None, Bool, ...) clash with the platform's names.
#include <X11/Xlib.h>

namespace plat {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Set by a handler that may run on any of the process's threads.
std::atomic<bool> EndAsked = false;
std::function<void()> SaveBeforeSuddenEnd;

// Shared with the box's child, which writes its pid there; each side looks at what the other
// wrote after writing its own, so that a signal at the moment of the fork is never missed.
struct BoxWatch {
    std::atomic<pid_t> child;
    std::atomic<bool> endAsked;
};
// Lock-free, so that a signal handler may use them.
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
BoxWatch Unshared;  // should the shared page not be had: the box then only dies with the game
BoxWatch* Box = &Unshared;
// While the box shows: the fork of the thread that shows it makes the box's child.
pid_t BoxParent = 0;
pthread_t BoxThread;

void EndSignal(int)
{
    EndAsked = true;
    Box->endAsked = true;
    const pid_t child = Box->child;
    if (child > 0)
        kill(child, SIGKILL);
}

void InForkedChild()
{
    if (BoxParent == 0 || !pthread_equal(pthread_self(), BoxThread))
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != BoxParent)
        _exit(1);  // the game ended before the line above
    for (int signal : EndSignals)
        std::signal(signal, SIG_DFL);
    Box->child = getpid();
    if (Box->endAsked)
        _exit(1);
}

// Xlib ends the program with exit() once this returns; it never does.
int DisplayLost(Display*)
{
    std::fprintf(stderr, "%s: the connection to the display was lost\n", AppTitle().c_str());
    if (SaveBeforeSuddenEnd)
        SaveBeforeSuddenEnd();
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

void InstallEndSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = EndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : EndSignals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchEndSignals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    void* page = mmap(nullptr, sizeof(BoxWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        Box = new (page) BoxWatch{};
    pthread_atfork(nullptr, nullptr, InForkedChild);
    InstallEndSignalHandlers();
    XSetIOErrorHandler(DisplayLost);
}

bool EndSignalArrived()
{
    return EndAsked;
}

void ForgetEndSignal()
{
    EndAsked = false;
}

void ShowWatchedMessageBox(const std::string& title, const std::string& message)
{
    Box->child = 0;
    Box->endAsked = false;
    BoxThread = pthread_self();
    BoxParent = getpid();
    if (!EndAsked)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
    Box->child = 0;
    BoxParent = 0;
}

void AppSetSuddenEndSave(std::function<void()> save)
{
    SaveBeforeSuddenEnd = std::move(save);
}

}  // namespace plat
