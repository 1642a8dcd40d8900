// How the process ends on Windows. The session's end (log-off, shut-down) cannot wait for
// the game's loop: what the player made is saved and the program ends there. Windows sends
// no signals to catch and its error box is no child process, so none of the POSIX side
// (platform/posix/process.cpp) is needed here; the display cannot be lost as X's can.
#include "internal.h"
#include "native.h"

namespace plat {

bool EndSignalArrived()
{
    return false;
}

void EndWithSession()
{
    SaveBeforeSuddenEnd();
    ExitProcess(0);
}

}  // namespace plat
