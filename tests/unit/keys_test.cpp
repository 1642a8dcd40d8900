// Key names, default bindings, binding, and the press and release rules of dispatch.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_dispatch.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Every name with its Windows virtual-key code, built from the key list independently
// of the table in the game.
std::map<int, std::string> ExpectedNames()
{
    // Entries 0 to 4 are mouse buttons and the wheel in the game's own numbering, not virtual-key
    // codes: Windows gives the left button 1, here it is 0. From 8 up the two agree.
    std::map<int, std::string> names = {
        {0, "leftmouse"}, {1, "rightmouse"}, {2, "middlemouse"}, {3, "mwheelup"}, {4, "mwheeldown"},
        {8, "backspace"}, {9, "tab"}, {13, "enter"}, {16, "shift"},
        {17, "control"}, {18, "alt"}, {19, "pause"}, {20, "caps"}, {27, "escape"}, {32, "space"},
        {33, "pageup"}, {34, "pagedown"}, {35, "end"}, {36, "home"}, {37, "left"}, {38, "up"},
        {39, "right"}, {40, "down"}, {45, "insert"}, {46, "delete"}, {91, "l_win"}, {92, "r_win"},
        {93, "menu"}, {106, "num_*"}, {107, "num_+"}, {109, "num_-"}, {110, "num_del"},
        {111, "num_/"}, {144, "num"}, {145, "scroll"}, {186, ":"}, {187, "="}, {188, ","},
        {189, "-"}, {190, "."}, {191, "/"}, {192, "grave"}, {219, "["}, {220, "\\"}, {221, "]"},
        {222, "'"},
    };
    // The top row and the number pad are separate keys, so digit 1 yields both 49 "1" and 97
    // "num_1".
    for (int digit = 0; digit <= 9; ++digit) {
        names[48 + digit] = std::to_string(digit);
        names[96 + digit] = "num_" + std::to_string(digit);
    }
    // Letter codes are those of the capitals while the names are lower case: "g" is 65 + 6 = 71.
    for (char letter = 'a'; letter <= 'z'; ++letter)
        names[65 + (letter - 'a')] = std::string(1, letter);
    // Fills 112 to 123, so f2, which tests below rebind, is entry 113.
    for (int f = 1; f <= 12; ++f) {
        // append rather than "f" + ...: g++ 12 warns falsely (-Wrestrict) on the latter
        names[111 + f] = std::string("f").append(std::to_string(f));
    }
    return names;
}

// A code missing here must have an empty command in the table. Codes 71, 72, 74 and 89 are g, h, j
// and y, a second set of movement keys beside the arrows.
const std::map<int, std::string> DefaultCommands = {
    {0, "+attack"},     {1, "jump"},      {27, "exit"},       {32, "jump"},   {37, "+moveleft"},
    {38, "+forward"},   {39, "+moveright"}, {40, "+back"},    {71, "+moveleft"}, {72, "+back"},
    {74, "+moveright"}, {89, "+forward"}, {112, "help; console"}, {192, "console"},
};

// Each test starts from the default bindings with one player standing, so a jump shows as onGround
// turning false. Tests compare the whole console, which SetUp must therefore leave empty.
class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        InitKeyTable();
        PlayerCount = 1;
        Players[LocalPlayer].onGround = true;
    }

    static Lines Console()
    {
        return Lines(ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count);
    }
};

// Checks both directions: a code without an expected name must have an empty one, and each name
// must lead back to its own code, which also rules out two entries sharing a name.
TEST_F(Keys, EveryNameFoundInAnyCase)
{
    const std::map<int, std::string> names = ExpectedNames();
    // A map keeps one entry per code, so a code listed twice would silently shrink it: 46 listed,
    // 20 digits, 26 letters and 12 function keys make 104.
    ASSERT_EQ(names.size(), 104u);
    for (int code = 0; code < BindingCount; ++code) {
        const auto named = names.find(code);
        if (named == names.end()) {
            EXPECT_EQ(BindingTable[code].name, "") << code;
            continue;
        }
        const std::string& name = named->second;
        EXPECT_EQ(BindingTable[code].name, name) << code;
        EXPECT_EQ(FindKey(name), code) << name;
        EXPECT_EQ(FindKey(AnsiUpper(name)), code) << name;
    }
    EXPECT_EQ(FindKey("PageUp"), 33);
    EXPECT_EQ(FindKey("1"), 49);
    EXPECT_EQ(FindKey("num_1"), 97);
    // The grave key by its character: bare in a file, in quotes on the console line.
    EXPECT_EQ(FindKey("`"), 192);
    EXPECT_EQ(FindKey("\"`\""), 192);
}

// Spaces are not trimmed, prefixes such as "mwheel" do not match, and quotes around "g" are not
// accepted. The empty string must fail although nameless entries, from 5 on, hold exactly that as
// their name.
TEST_F(Keys, NamesNoEntryHas)
{
    for (const char* name : {"printscreen", "separator", "f13", "num_", "", " f1", "f1 ", "\"", "\"\"", "\"g\"", "``",
                             "\"`", "mwheel", "middle"})
        EXPECT_EQ(FindKey(name), -1) << '"' << name << '"';
    for (int nameless : {5, 44, 108})
        EXPECT_EQ(BindingTable[nameless].name, "") << nameless;
}

TEST_F(Keys, DefaultBindings)
{
    // Running over every code also catches a binding that should not be there.
    for (int code = 0; code < BindingCount; ++code) {
        const auto bound = DefaultCommands.find(code);
        EXPECT_EQ(BindingTable[code].command, bound == DefaultCommands.end() ? "" : bound->second) << code;
    }
}

TEST_F(Keys, BindReplacesOrReportsTheNameAsTyped)
{
    // The upper-case name finds entry 37 and changes that one alone; 71 has the same default
    // command and keeps it.
    BindKey("LEFT", "jump");
    EXPECT_EQ(BindingTable[37].command, "jump");
    EXPECT_EQ(BindingTable[71].command, "+moveleft");
    BindKey("g", "jump");
    EXPECT_EQ(BindingTable[71].command, "jump");
    EXPECT_EQ(Console(), Lines{});

    BindKey("NoSuch", "jump");
    EXPECT_EQ(Console(), Lines{"Unknown key NoSuch"});

    InitKeyTable();
    EXPECT_EQ(BindingTable[37].command, "+moveleft");
}

TEST_F(Keys, PressAndReleaseRules)
{
    PlayerSlot& local = Players[LocalPlayer];
    PressBinding(38);
    EXPECT_TRUE(local.moveForward);
    PressBinding(38);  // key repeat
    EXPECT_TRUE(local.moveForward);
    ReleaseBinding(38);
    EXPECT_FALSE(local.moveForward);

    PressBinding(0);  // left mouse button
    EXPECT_TRUE(local.attack);
    ReleaseBinding(0);
    EXPECT_FALSE(local.attack);

    PressBinding(1);  // right mouse button: jump
    EXPECT_FALSE(local.onGround);
    // Standing is restored by hand, so a jump run by the release would show in onGround or velZ.
    local.onGround = true;
    local.velZ = 0;
    ReleaseBinding(32);  // "jump" has no release command
    EXPECT_TRUE(local.onGround);
    EXPECT_EQ(local.velZ, 0.0f);
}

TEST_F(Keys, ReleaseKeepsTheRestOfTheCommand)
{
    // The release has to clear the flag although another word follows +forward; otherwise the
    // player would keep walking after the key is up.
    BindKey("f2", "+forward bogus");
    PressBinding(113);
    EXPECT_TRUE(Players[LocalPlayer].moveForward);
    ReleaseBinding(113);
    EXPECT_FALSE(Players[LocalPlayer].moveForward);
}

TEST_F(Keys, BoundCommandsReportNoUnknownWords)
{
    BindKey("f2", "+nothing");
    BindKey("f3", "sensitivity");
    PressBinding(113);
    ReleaseBinding(113);
    EXPECT_EQ(Console(), Lines{});
    // Output from a bound command does reach the console, so the empty console above means that
    // the unknown word was passed over, not that printing was off.
    PressBinding(114);
    EXPECT_EQ(Console(), Lines{"sensitivity=7"});
}

TEST_F(Keys, EntriesOutsideTheTableDoNothing)
{
    for (int entry : {-1, 255, 256, 1000, 65535}) {
        PressBinding(entry);
        ReleaseBinding(entry);
    }
    EXPECT_TRUE(Players[LocalPlayer].onGround);
    EXPECT_FALSE(Players[LocalPlayer].attack);
    EXPECT_EQ(Console(), Lines{});
}

TEST_F(Keys, ABindingMayRebindItsOwnKey)
{
    // The first press replaces the very command string being run, and must not go on to run the
    // new one. The stored text ends in two spaces, which do not stop the second press from killing
    // the player.
    BindKey("f2", "bind f2 kill");
    PressBinding(113);
    EXPECT_EQ(BindingTable[113].command, "kill  ");
    EXPECT_FALSE(Players[LocalPlayer].dead);
    PressBinding(113);
    EXPECT_TRUE(Players[LocalPlayer].dead);
}

}  // namespace
