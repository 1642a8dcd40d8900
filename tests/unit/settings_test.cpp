// The settings table: every row's command, help line, config.cfg line, range and place in a
// step's commands come from the row. A new setting is a new row there and a new case here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_cvar.h"
#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// What the player sees of each setting.
struct SettingCase {
    // Has to equal the row's name, since Row() finds the row by it; typed alone, it is also the
    // command that shows the value.
    const char* name;
    Lines shown;             // its command alone
    // Also compared word for word with the line in the config text and, for listed settings, in a
    // step's commands, so it must be spelled as the game writes it.
    const char* set;         // a line that changes it
    // Must differ from the default, or coming back from the config file would prove nothing.
    const char* value;       // what that line gives
    const char* outOfRange;  // a line its range refuses, or null
    const char* refusal;     // what that line says
    bool listed;             // a step carries the change, and demos keep it
};

// Kept in the order of Settings(). Each refused value lies just past one end of its range: 121, 26
// and 1001 above the top, 0 below the bottom.
const SettingCase Cases[] = {
    {"fov", {"FOV=90"}, "fov 100", "100", "fov 121", "Must be between [10; 120]", false},
    {"sensitivity", {"sensitivity=7"}, "sensitivity 3", "3", "sensitivity 26", "SENSITIVITY Must be between [1; 25]", false},
    {"name", {"NAME [YOUR NAME]"}, "name Zed", "Zed", nullptr, nullptr, true},
    {"cl_forwardspeed", {"cl_forwardspeed=300"}, "cl_forwardspeed 350", "350", "cl_forwardspeed 1001",
     "CL_FORWARDSPEED Must be between [1; 1000]", true},
    {"cl_sidespeed", {"cl_sidespeed=480"}, "cl_sidespeed 400", "400", "cl_sidespeed 0",
     "CL_SIDESPEED Must be between [1; 1000]", true},
};

// Start-up's state with an empty config folder, as the config tests have it.
class SettingsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Restart();
        ReadConfig();
    }

    // ResetGameState() goes first so that it cannot undo the values set after it. The folder is
    // emptied so that no config file from an earlier case is read, and made again because
    // WriteConfig() does not create it.
    static void Restart()
    {
        ResetGameState();
        InitKeyTable();
        ConsoleSeparator = std::string(ConsoleColumns, '=');
        PlayerCount = 1;
        PlayerNames[LocalPlayer] = DefaultLocalName;
        Players[LocalPlayer].onGround = true;
        fs::remove_all(TestConfigFolder());
        fs::create_directories(TestConfigFolder());
    }

    static Lines Console() { return Lines(ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count); }

    // Zeroes the line count first, so the result holds only what this line printed; an accepted
    // change gives an empty list.
    static Lines Run(const std::string& line)
    {
        ConsoleBuffer.count = 0;
        ExecuteCommandLine(line, true);
        return Console();
    }

    static void WriteConfig(const std::string& text)
    {
        // Binary mode keeps each "\n" as one byte on Windows too. The temporary stream closes at
        // the end of the statement, so the file is complete before ReadConfig() opens it.
        std::ofstream(fs::path(TestConfigFolder()) / ConfigFileName, std::ios::binary) << text;
    }

    static const Setting_t& Row(const SettingCase& c)
    {
        for (const Setting_t* row : Settings())
            if (row->name == c.name)
                return *row;
        throw std::runtime_error(std::string("no row ") + c.name);
    }
};

// The tests that loop over Cases rely on this one: a row without a case would be passed over there
// unnoticed. A missing, extra, repeated or misplaced name fails here.
TEST_F(SettingsTable, EveryRowHasItsCaseInOrder)
{
    std::vector<std::string> rows, cases;
    for (const Setting_t* row : Settings())
        rows.emplace_back(row->name);
    for (const SettingCase& c : Cases)
        cases.emplace_back(c.name);
    EXPECT_EQ(rows, cases);
}

TEST_F(SettingsTable, EachIsInHelpOnceAndShownByItsCommand)
{
    const Lines help = Run("help");
    for (const SettingCase& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::count(help.begin(), help.end(), std::string(Row(c).help)), 1);
        EXPECT_EQ(Run(c.name), c.shown);
        EXPECT_EQ(SettingText(Row(c)), DefaultText(Row(c)));
    }
}

TEST_F(SettingsTable, EachComesBackFromConfigText)
{
    for (const SettingCase& c : Cases) {
        SCOPED_TRACE(c.name);
        Restart();
        EXPECT_EQ(Run(c.set), Lines{});
        Lines notSaved;
        const std::string text = ConfigText(notSaved);
        // The line ends on both sides make this a whole-line match: "fov 100" is not found inside
        // "fov 1000".
        EXPECT_NE(text.find(std::string("\n") + c.set + "\n"), std::string::npos) << text;
        EXPECT_EQ(notSaved, Lines{});
        // Puts the defaults back and empties the folder, so the value checked below can come only
        // from the text written next.
        Restart();
        WriteConfig(text);
        ReadConfig();
        EXPECT_EQ(Console(), Lines{}) << "read silently";
        EXPECT_EQ(SettingText(Row(c)), c.value);
    }
}

TEST_F(SettingsTable, OutOfRangeIsRefusedTypedAndInAFile)
{
    for (const SettingCase& c : Cases) {
        if (!c.outOfRange)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.outOfRange), Lines{c.refusal});
        EXPECT_EQ(SettingText(Row(c)), DefaultText(Row(c)));
        // The typed refusal is still in the console, and ReadConfig() is not called through Run(),
        // which would clear it; without a restart the comparison below would see both messages.
        Restart();
        WriteConfig(std::string(c.outOfRange) + "\n");
        ReadConfig();
        EXPECT_EQ(Console(), Lines{std::string("config.cfg line 1 refused: ") + c.outOfRange});
        EXPECT_EQ(SettingText(Row(c)), DefaultText(Row(c)));
    }
}

TEST_F(SettingsTable, AStepListsTheChangeWhenTheMatchReadsIt)
{
    for (const SettingCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // Drops input gathered for earlier cases, so the commands taken below come from this one
        // line: "cl_sidespeed 400" comes back as typed, "fov 100" as an empty string.
        ClearStepInput();
        Run(c.set);
        EXPECT_EQ(TakeStepInput().commands, c.listed ? c.set : "");
        EXPECT_EQ(IsListableCommand(c.set), c.listed);
    }
}

// A demo's state holds the local player's walking speeds: only values their commands take.
TEST_F(SettingsTable, ADemoSlotHoldsOnlyValuesTheCommandsTake)
{
    for (const Setting_t* row : Settings()) {
        if (!row->slot)
            continue;
        SCOPED_TRACE(std::string(row->name));
        EXPECT_TRUE(SettingTakes(*row, static_cast<float>(row->lowest)));
        EXPECT_TRUE(SettingTakes(*row, static_cast<float>(row->highest)));
        EXPECT_TRUE(SettingTakes(*row, Players[LocalPlayer].*row->slot));
        // One below the range, one above it, and a fraction: 2.5 lies within [1; 1000] but is
        // refused because it is not a whole number.
        for (float wrong : {static_cast<float>(row->lowest) - 1, static_cast<float>(row->highest) + 1, 2.5f})
            EXPECT_FALSE(SettingTakes(*row, wrong)) << wrong;
    }
}

}  // namespace
