// The interpreter and the settings table in a program of their own, as a program without a
// window has them: its own rows, its own output, nothing of the game's console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zandor_cmd.h"
#include "Zandor_cvar.h"

namespace {

using Lines = std::vector<std::string>;

// The rows and lambdas below work on these variables, which outlive each test, so SetUp puts them
// back to their starting values.
Lines Said;
int32_t Slots = 8;
std::string Motd = "hello";
int Restarts = 0;

const Setting_t ServerSettings[] = {
    {.name = "sv_slots", .place = &Slots, .standard = 8, .lowest = 2, .highest = 16, .places = InFiles,
     .help = "   sv_slots [value] - players at most;"},
    {.name = "sv_motd", .place = &Motd, .standardWord = "hello", .places = InFiles,
     .help = "   sv_motd [word] - greeting;", .usage = "SV_MOTD [WORD]"},
};

const Command_t ServerCommands[] = {
    {{"restart"}, Reach::Player, nullptr,
     [](const Words&) {
         ++Restarts;
         return CommandResult::Done;
     },
     "   Restart - start the match anew;"},
};

// The settings and command tables stay filled from one test to the next. SetUp adds the same rows
// each time, which relies on a table added again not being added twice.
class Alone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops the hooks an earlier test left before setting the two used here.
        CommandHost = {};
        CommandHost.print = [](const std::string& text, bool) { Said.push_back(text); };
        CommandHost.clear = [] { Said.clear(); };
        ConsoleSeparator = "==";
        AddInterpreterCommands();
        AddSettings(ServerSettings);
        AddCommands(ServerCommands);
        Said.clear();
        Slots = 8;
        Motd = "hello";
        Restarts = 0;
    }

    // Returns only what this line printed, as Said is emptied first; the command's result is not
    // reported.
    static Lines Run(const std::string& line)
    {
        Said.clear();
        ExecuteCommandLine(line, true);
        return Said;
    }
};

TEST_F(Alone, RunsItsOwnRowsAndSaysWhatTheyDid)
{
    struct Case {
        const char* line;
        Lines said;
        CommandResult result;
    };
    // The cases run in order on shared values: the refused 17 must leave sv_slots alone and the 12
    // after it must stick. Replies repeat the word as typed, and "console" is unknown because no
    // row here adds it.
    const Case cases[] = {
        {"sv_slots", {"sv_slots=8"}, CommandResult::Shown},
        {"SV_SLOTS 17", {"SV_SLOTS Must be between [2; 16]"}, CommandResult::Failed},
        {"sv_slots 12", {}, CommandResult::Done},
        {"sv_motd", {"SV_MOTD [WORD]"}, CommandResult::Failed},
        {"sv_motd welcome", {}, CommandResult::Done},
        {"restart", {}, CommandResult::Done},
        {"console", {"Unknown command console"}, CommandResult::Failed},
    };
    for (const Case& c : cases) {
        Said.clear();
        EXPECT_EQ(ExecuteCommand(c.line, true), c.result) << c.line;
        EXPECT_EQ(Said, c.said) << c.line;
    }
    EXPECT_EQ(Slots, 12);
    EXPECT_EQ(Motd, "welcome");
    EXPECT_EQ(Restarts, 1);
    // Cut at ";" this is "sv_slots 3", " restart" and an empty command, whose empty name ends the
    // message. The last ";" adds no further command, so there is one complaint, not two.
    EXPECT_EQ(Run("sv_slots 3; restart;;"), Lines{"Unknown command "});
    EXPECT_EQ(Slots, 3);
    EXPECT_EQ(Restarts, 2);
}

TEST_F(Alone, HelpListsTheRowsInTheOrderAdded)
{
    EXPECT_EQ(Run("help"), (Lines{"==", " Quorvel 3D commands:", "", "   About - show informations about us;",
                                  "   Help - show help;", "   sv_slots [value] - players at most;",
                                  "   sv_motd [word] - greeting;", "   Restart - start the match anew;", "",
                                  " End.", "=="}));
    // The full listing above has 11 lines, so a repeated row would show as a larger count.
    AddSettings(ServerSettings);
    EXPECT_EQ(Run("help").size(), 11u) << "a table added again is not added twice";
}

// Both commands would complain if output were not held: 99 is above 16 and bogus has no row. The
// last check shows that output is back and that the refused value left sv_slots at 8.
TEST_F(Alone, HeldOutputSaysNothing)
{
    const bool before = HoldCommandOutput(true);
    EXPECT_EQ(Run("sv_slots 99; bogus"), Lines{});
    // Puts back the earlier state instead of plain false, so the hold does not leak into other
    // tests.
    HoldCommandOutput(before);
    EXPECT_EQ(Run("sv_slots"), Lines{"sv_slots=8"});
}

// With the print and clear hooks empty, commands must still return their usual results, and the
// refused 99 must leave Slots at the 8 SetUp gave it.
TEST_F(Alone, NoOutputAtAllIsNoFault)
{
    CommandHost = {};
    EXPECT_EQ(ExecuteCommand("sv_slots 99", true), CommandResult::Failed);
    EXPECT_EQ(ExecuteCommand("help", true), CommandResult::Shown);
    EXPECT_EQ(Slots, 8);
}

}  // namespace
