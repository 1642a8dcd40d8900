// The game's version is held to what the simulation does: a fixed match, its state checked
// at every second against the values this version gives. A demo records the version that
// played it, so a change here that left GameVersion as it was would let older demos drift.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Zandor_demo.h"
#include "Zandor_plr.h"
#include "scripted_human.h"
#include "test_support.h"

namespace {

// SimulationChecksum after every 100 steps of PlayScriptedMatch. The two platforms round
// some maths functions differently (see the README's Demos), so each has its own values.
#ifdef _WIN32
constexpr uint32_t ExpectedSeconds[ScriptedMatchSeconds] = {};
#else
constexpr uint32_t ExpectedSeconds[ScriptedMatchSeconds] = {
    0xA054867D, 0x8B35CDC6, 0x7ED914B1, 0x034B7C75, 0x5D3E992F, 0xB3C3FEA3,
    0x8D008A21, 0x8D07BDF1, 0xA981AB8E, 0x3A10D24A, 0xB8DA2980, 0x79DBE180,
    0xCF1F3A38, 0xC2DD9A0C, 0x6C2AEF54, 0xAF9B9F73, 0xE1EAA05A, 0x11B0D28B,
    0x8A0281F8, 0xE0669AF8, 0x5742B18F, 0x19DDECE0, 0xB600BF53, 0x2B243389,
    0xB30122F9, 0x95B01304, 0x79D874C0, 0xA190A33F, 0xF174D88C, 0x781B893F,
};
#endif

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
        ASSERT_EQ(seconds[s], ExpectedSeconds[s])
            << "the simulation changed at second " << s + 1 << ": raise GameVersion (now " << GameVersion
            << ") in Zandor_demo.h, so that demos of the older game are refused, and put this version's values "
               "here: "
            << all;
}

}  // namespace
