// Linked into the dedicated server's program alone (Linux), not into its tests: SIGTERM and
// Ctrl+C are caught from the moment the program is loaded, before any shared library's
// constructor runs, so that one while the server is still starting ends it as orderly, with
// status 0, as one in its step loop. Only the dynamic loader's own work comes before.
#include "Zandor_svstop.h"

namespace {

void CatchStopRequestsAtLoad(int, char**, char**)
{
    CatchStopRequests();
}

}  // namespace

// The program's own pre-initialisers run first of all the code a start runs.
[[gnu::section(".preinit_array"), gnu::used]] void (*const PreInit)(int, char**, char**) = CatchStopRequestsAtLoad;
