#include "Zandor_svstop.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

std::atomic<bool> Requested = false;

#ifdef _WIN32
BOOL WINAPI TakeControlEvent(DWORD)
{
    Requested = true;
    return TRUE;
}
#else
void TakeSignal(int)
{
    Requested = true;
}
#endif

}  // namespace

void CatchStopRequests()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(TakeControlEvent, TRUE);
#else
    // No SA_RESTART: the wait for a datagram ends at the signal. Ctrl+C first: once SIGTERM
    // is caught, so is SIGINT.
    struct sigaction action = {};
    action.sa_handler = TakeSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Whoever read the console's lines went away: the match goes on without them.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool StopRequested()
{
    return Requested;
}
