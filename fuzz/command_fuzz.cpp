// Arbitrary bytes as a command line, typed in the console or run from a key: the first
// byte's lowest bit chooses, the rest is the line. "exit" only asks the application to
// end, "console" has no window to show, and "fov" sets the projection with no GL context
// current (the GL dispatch then does nothing).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Zandor_con.h"
#include "fuzz_game.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ResetFuzzGame();
    const bool reportUnknown = data[0] & 1;
    ExecuteCommandLine(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), reportUnknown);
    CheckGameInvariants();
    return 0;
}
