// The game's version is held to what the simulation does: the scripted match, replayed as
// the game replays a demo, must give this version's state at every second. A demo records
// the version that played it, so a change here that left GameVersion as it was would let
// older demos drift instead of being refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Zandor_demofmt.h"
#include "Zandor_main.h"
#include "scripted_match.h"
#include "test_support.h"

namespace {

std::string Hex(uint32_t v)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

TEST(GameVersionTest, TheScriptedMatchGivesThisVersionsStateAtEverySecond)
{
    ResetGameState();
    const std::vector<uint32_t> seconds = PlayScriptedMatch(ReplayStep);
    ASSERT_EQ(seconds.size(), static_cast<size_t>(ScriptedMatchSeconds));
    std::string all;
    for (uint32_t sum : seconds)
        all += Hex(sum) + ", ";
    for (int s = 0; s < ScriptedMatchSeconds; ++s)
        ASSERT_EQ(seconds[s], ScriptedMatchChecksums[s])
            << "the simulation changed at second " << s + 1 << ": raise GameVersion (now " << GameVersion
            << ") in Zandor_demofmt.h, so that demos of the older game are refused, and put this version's values "
               "in tests/scripted_match.cpp: "
            << all;
}

}  // namespace
