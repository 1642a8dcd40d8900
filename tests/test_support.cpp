#include "test_support.h"

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"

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
    ConsoleBuffer = ConsoleBuffer_t{};
    EditLine.clear();
    DataDir = BuildDir();
}
