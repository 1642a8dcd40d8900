#include "test_support.h"

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"

std::string BuildDir()
{
    return QUORVEL_BUILD_DIR;
}

void ResetGameState()
{
    ResetPlayersAndRockets();
    ResetKillFeed();
    GameSettings = GameSettings_t{};
    FrameTime = 0;
    RealFrameTime = 0;
    ClearStepInput();
    ResetKeyOwners();
    ConsoleBuffer = ConsoleBuffer_t{};
    EditLine.clear();
    DataDir = BuildDir();
}

// Under the address sanitizer: what X, GL, D-Bus and the audio libraries keep until exit is
// not ours to free, and tests that feed huge sizes want a null answer, not an abort.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUORVEL_SOURCE_DIR "tests/lsan.supp";
}
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif
