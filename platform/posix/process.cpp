// The process on POSIX: how a signal ends it, the children it watches, the libraries it
// keeps loaded, and the path of its executable. SIGTERM, SIGINT, SIGHUP (a closing terminal) and SIGQUIT ask for the game's
// own orderly end; SIGXFSZ is ignored, so that a file-size limit comes back as a write
// error with its reason. A watched child (the error box is one of SDL's) dies with the
// game, and a signal to end takes it down.
#include "process.h"

#include <pthread.h>
#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <new>

#include "application.h"
#include "native.h"

namespace plat {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Set by a handler that may run on any of the process's threads.
std::atomic<bool> EndAsked = false;

// Shared with the box's child, which writes its pid there; each side looks at what the other
// wrote after writing its own, so that a signal at the moment of the fork is never missed.
struct BoxWatch {
    std::atomic<pid_t> child;
    std::atomic<bool> endAsked;
};
// Lock-free, so that a signal handler may use them.
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
BoxWatch Unshared;  // should the shared page not be had: the child then only dies with the game
BoxWatch* Box = &Unshared;
// While a child is watched: the fork of the thread that watches makes it.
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

}  // namespace

void CatchEndSignals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    struct sigaction action = {};
    action.sa_handler = EndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    void* page = mmap(nullptr, sizeof(BoxWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        Box = new (page) BoxWatch{};
    pthread_atfork(nullptr, nullptr, InForkedChild);
    for (int signal : EndSignals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool EndSignalArrived()
{
    return EndAsked;
}

void ForgetEndSignal()
{
    EndAsked = false;
}

void BeginWatchedChild()
{
    Box->child = 0;
    Box->endAsked = false;
    BoxThread = pthread_self();
    BoxParent = getpid();
}

void EndWatchedChild()
{
    Box->child = 0;
    BoxParent = 0;
}

#ifdef __linux__
namespace {
int PinLibrary(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
}  // namespace
#endif

void PinLoadedLibraries()
{
#ifdef __linux__
    dl_iterate_phdr(PinLibrary, nullptr);
#endif
}

std::string AppExecutablePath()
{
    std::error_code failure;
    const std::filesystem::path path = std::filesystem::canonical("/proc/self/exe", failure);
    return failure ? std::string() : path.string();
}

}  // namespace plat
