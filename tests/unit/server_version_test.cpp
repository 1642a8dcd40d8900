// The dedicated server, which cannot include the game's units, names the same version as
// the game and its demos.
#include <gtest/gtest.h>

#include "Zandor_demo.h"
#include "Zandor_svgame.h"

TEST(ServerVersion, IsTheGamesVersion)
{
    EXPECT_EQ(ServerGameVersion, GameVersion);
}
