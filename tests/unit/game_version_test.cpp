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
constexpr uint32_t ExpectedSeconds[ScriptedMatchSeconds] = {
    0x93D8770F, 0x4CC50776, 0xD62C0D2B, 0x348EA352, 0xB2172F8A, 0x90611334,
    0x91D1A9A9, 0x4BB78C70, 0xA3759F68, 0x0B5B0E47, 0x16BF01FB, 0xEFA63C25,
    0xD9F7A89C, 0x346BCBAA, 0xC2D0D0D9, 0xDDF758A6, 0xF899F191, 0x6B9B14B3,
    0x1126D3C6, 0xA6D693E8, 0xCC968695, 0xF6320BBE, 0x37CDC879, 0x48858094,
    0xD6FC8029, 0x7FB5DD54, 0xFB621C26, 0x12392D32, 0x1ADD4AA1, 0x00A96380,
};
#else
constexpr uint32_t ExpectedSeconds[ScriptedMatchSeconds] = {
    0x6089D233, 0xCFEF0E8A, 0x77C53332, 0x7D1C4E23, 0x1A25346A, 0x01203A1A,
    0x05DFD38D, 0xD092B912, 0x870405E0, 0x0E80E8B8, 0xA0689CDA, 0xA901739D,
    0xB4EC77C3, 0xD7524118, 0x724B3807, 0xDBAAE268, 0xAEA5B227, 0xC21F5951,
    0xE6A2FAD7, 0x0DA35204, 0x63A50A85, 0xA6EE3743, 0x9A0278AF, 0x2785E759,
    0xAC38C69A, 0x57BBC631, 0xF5A5EC9B, 0xDBBD0AD7, 0xC6DA349B, 0xD456864E,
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
               "here (each platform has its own): "
            << all;
}

}  // namespace
