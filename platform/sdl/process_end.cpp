// How the process ends where SDL runs it on X. A lost display leaves nothing to go back to:
// what the player made is saved there and then, and the process ends before anything can
// touch the dead connection or run a static destructor. The error box is a child process
// of SDL's, watched so that it dies with the game (platform/posix/process.cpp).
#include <unistd.h>

#include <cstdio>

#include "application.h"
#include "internal.h"
#include "native.h"
#include "process.h"
// Last: its macros (None, Bool, ...) clash with the platform's names.
#include <X11/Xlib.h>

namespace plat {

namespace {
// Xlib ends the program with exit() once this returns; it never does.
int DisplayLost(Display*)
{
    std::fprintf(stderr, "%s: the connection to the display was lost\n", AppTitle().c_str());
    SaveBeforeSuddenEnd();
    _exit(1);
}
}  // namespace

void CatchDisplayLoss()
{
    XSetIOErrorHandler(DisplayLost);
}

// Nothing is shown once a signal to end has arrived.
void ShowMessageBox(const std::string& title, const std::string& message)
{
    BeginWatchedChild();
    if (!EndSignalArrived())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
    EndWatchedChild();
}

}  // namespace plat
