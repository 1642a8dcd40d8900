// Linked into the game's program alone, not into its tests: the signals that ask for the end
// are caught from the moment the program is loaded, before any shared library's constructor
// runs (SDL's, Mesa's, the C++ library's), so that a SIGTERM while the game is still loading
// ends it as orderly as one in play. Only the dynamic loader's own work comes before.
#include "process.h"

namespace {

void CatchEndSignalsAtLoad(int, char**, char**)
{
    plat::InstallEndSignalHandlers();
}

}  // namespace

// The program's own pre-initialisers run first of all the code a start runs.
[[gnu::section(".preinit_array"), gnu::used]] void (*const PreInit)(int, char**, char**) = CatchEndSignalsAtLoad;
