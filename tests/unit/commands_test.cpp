// The command interpreter: splitting of lines and words, the command table with its
// conditions, the settings and their messages, bind and name, help and about.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// What start-up leaves for the interpreter: one living local player on the ground,
// the default bindings, an empty console.
class Commands : public ::testing::Test {
protected:
    // Runs before each test. The interpreter works on global state, so a test that needs more than
    // this, such as a dead or airborne player, sets it itself.
    void SetUp() override
    {
        ResetGameState();
        InitKeyTable();
        ConsoleSeparator = std::string(ConsoleColumns, '=');
        PlayerCount = 1;
        PlayerNames[LocalPlayer] = "Player 1";
        Players[LocalPlayer].onGround = true;
    }

    // Copies only the first count rows of the buffer, so setting count to 0 is enough to make the
    // console read as empty.
    static Lines Console()
    {
        return Lines(ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count);
    }

    // Empties the console first, so the result holds only what this line printed. Everything else,
    // such as bindings, settings and the player, carries over from one call to the next within a
    // test.
    static Lines Run(const std::string& line, bool reportUnknown = true)
    {
        ConsoleBuffer.count = 0;
        ExecuteCommandLine(line, reportUnknown);
        return Console();
    }

    static PlayerSlot& Local() { return Players[LocalPlayer]; }
};

// The rows help must print, in order and to the letter. The rule is written out as 60 signs
// because this constant is initialised before SetUp gives ConsoleSeparator its value.
const Lines HelpBlock = {
    std::string(60, '='),
    " Quorvel 3D commands:",
    "",
    "   Console - show console;",
    "   About - show informations about us;",
    "   Help - show help;",
    "   Fov [value] - set field of view;",
    "   Sensitivity [value] - set sensitivity;",
    "   Name [string] - change own name;",
    "   cl_forwardspeed [value] - set run speed;",
    "   cl_sidespeed [value] - set strafe speed;",
    "   Bind [key] [command] - assign command to key;",
    "   Exec [file] - run commands from a file;",
    "   WriteConfig - save settings and bindings;",
    "   Record [name] - record a demo (Stop ends it);",
    "   PlayDemo [name] - play a demo back;",
    "   TimeDemo [name] - play a demo at full speed, time it;",
    "   Host [port] - let others join this game;",
    "   ServerList - find the games on the local network;",
    "   Connect [host[:port] | n] - join a network game;",
    "   Disconnect (Reconnect) - leave it (join it again);",
    "   Say [text] - send a chat line;",
    "   Status - ping, loss and bandwidth of the network game;",
    "   net_fakelag (net_fakejitter, net_fakeloss) - fake a link;",
    "   Exit (or Quit) - exit from game;",
    "   +MoveLeft (+MoveRight, +Forward, +Back) - move;",
    "   +Left (+Right, +Up, +Down) - rotate;",
    "   +Attack - fire;",
    "",
    " End.",
    std::string(60, '='),
};

TEST_F(Commands, SplitsLinesIntoCommands)
{
    struct Case {
        const char* line;
        bool reportUnknown;
        Lines console;
    };
    // Empty pieces are silent at the start and the end of a line, but one between two semicolons
    // is an unknown command: ";" prints nothing, while ";;" prints one message with nothing after
    // it. Only blanks separate words, so a tab becomes part of the command's name. With
    // reportUnknown off the message is dropped, yet the pieces after it still run and still print.
    const Case cases[] = {
        {"", true, {}},
        {";", true, {}},
        {";;", true, {"Unknown command "}},
        {"name A;;name B", true, {"Unknown command "}},
        {"kill;", true, {}},
        {"bogus", true, {"Unknown command bogus"}},
        {"bogus", false, {}},
        {"bogus;cl_sidespeed", false, {"cl_sidespeed=480"}},
        {"  bogus   two  ", true, {"Unknown command bogus"}},
        {"\thelp", true, {"Unknown command \thelp"}},
        {"help\t", true, {"Unknown command help\t"}},
        {"help1", true, {"Unknown command help1"}},
        {"Name;bind", true, {"NAME [YOUR NAME]", "BIND [KEY] [ACTION]"}},
        {";;bind", true, {"Unknown command ", "BIND [KEY] [ACTION]"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.line, c.reportUnknown), c.console) << '"' << c.line << '"';
    }
}

TEST_F(Commands, LeadingSemicolonAndBlanksAroundACommand)
{
    // Help clears the console before it prints, so this proves that the command after the
    // semicolon runs, not that the empty piece before it was silent.
    EXPECT_EQ(Run(";help"), HelpBlock);
    EXPECT_EQ(Run("   HeLp   "), HelpBlock);
    EXPECT_EQ(Run("help; console"), HelpBlock);  // no console window yet: showing it does nothing
}

TEST_F(Commands, KillThenAnEmptyPiece)
{
    // A copy, since Local() refers to the live slot and would show the values after the kill on
    // both sides of the comparisons.
    const PlayerSlot before = Local();
    const int32_t feedLines = KillFeed.count;
    EXPECT_EQ(Run("kill;;"), Lines{"Unknown command "});
    EXPECT_TRUE(Local().dead);
    EXPECT_EQ(Local().frags, before.frags);
    EXPECT_EQ(Local().x, before.x);
    EXPECT_EQ(Local().z, before.z);
    EXPECT_EQ(KillFeed.count, feedLines);
    // Killing a player who is already dead is accepted without a word; it does not become an
    // unknown command.
    EXPECT_EQ(Run("kill"), Lines{});
}

TEST_F(Commands, WordsPastTheFifthAreIgnored)
{
    // The command word counts as one of the five: bind, f2, one, two, three are kept, while four
    // and five are dropped. Entry 113 is f2.
    EXPECT_EQ(Run("bind f2 one two three four five"), Lines{});
    EXPECT_EQ(BindingTable[113].command, "one two three");
    // A run of blanks separates words like a single one, so First is the second word. The name
    // takes that word alone, even though Last is within the limit of five.
    EXPECT_EQ(Run("name  First  Last"), Lines{});
    EXPECT_EQ(PlayerNames[LocalPlayer], "First");
}

TEST_F(Commands, MovementFlagsOnlyWhileAlive)
{
    // The pointer to member lets one loop set and check a different flag of the slot for each
    // command.
    struct Case {
        const char* command;
        bool PlayerSlot::*flag;
        bool value;
    };
    const Case cases[] = {
        {"+moveleft", &PlayerSlot::moveLeft, true},    {"-moveleft", &PlayerSlot::moveLeft, false},
        {"+moveright", &PlayerSlot::moveRight, true},  {"-moveright", &PlayerSlot::moveRight, false},
        {"+forward", &PlayerSlot::moveForward, true},  {"-forward", &PlayerSlot::moveForward, false},
        {"+back", &PlayerSlot::moveBack, true},        {"-back", &PlayerSlot::moveBack, false},
        {"+ATTACK", &PlayerSlot::attack, true},        {"-attack", &PlayerSlot::attack, false},
    };
    for (const Case& c : cases) {
        // Starts from the opposite value, so that a command which does nothing fails the check.
        Local().*c.flag = !c.value;
        EXPECT_EQ(Run(c.command), Lines{}) << c.command;
        EXPECT_EQ(Local().*c.flag, c.value) << c.command;
    }
    // For a dead player these commands are refused as if they did not exist: the unknown-command
    // message appears, or nothing at all with reportUnknown off, and the flag keeps its value.
    Local().dead = true;
    for (const Case& c : cases) {
        if (c.flag == &PlayerSlot::attack)
            continue;  // fire requests while dead respawn instead, below
        Local().*c.flag = !c.value;
        EXPECT_EQ(Run(c.command), Lines{std::string("Unknown command ") + c.command});
        EXPECT_EQ(Run(c.command, false), Lines{});
        EXPECT_EQ(Local().*c.flag, !c.value) << c.command;
    }
}

TEST_F(Commands, TurnRatesWhetherAliveOrDead)
{
    struct Case {
        const char* command;
        float PlayerSlot::*rate;
        float value;
    };
    // Pitch and yaw have one signed rate each, so opposite directions share a field, and either
    // release command sets it to 0.
    const Case cases[] = {
        {"+up", &PlayerSlot::pitchRate, 5},   {"+down", &PlayerSlot::pitchRate, -5},
        {"-up", &PlayerSlot::pitchRate, 0},   {"-down", &PlayerSlot::pitchRate, 0},
        {"+right", &PlayerSlot::yawRate, 5},  {"+left", &PlayerSlot::yawRate, -5},
        {"-left", &PlayerSlot::yawRate, 0},   {"-right", &PlayerSlot::yawRate, 0},
    };
    for (bool dead : {false, true}) {
        Local().dead = dead;
        for (const Case& c : cases) {
            // A value that is none of the expected 5, -5 and 0, so a rate left untouched shows up
            // even where 0 is expected.
            Local().*c.rate = 123;
            EXPECT_EQ(Run(c.command), Lines{}) << c.command;
            EXPECT_EQ(Local().*c.rate, c.value) << c.command << " dead " << dead;
        }
    }
}

TEST_F(Commands, JumpOnlyFromTheGround)
{
    EXPECT_EQ(Run("jump"), Lines{});
    EXPECT_EQ(Local().velZ, 10.0f);
    EXPECT_FALSE(Local().onGround);
    // Clears the speed of the first jump. A second jump wrongly allowed in the air would bring it
    // back to 10.
    Local().velZ = 0;
    EXPECT_EQ(Run("JUMP"), Lines{"Unknown command JUMP"});
    EXPECT_EQ(Run("jump", false), Lines{});
    EXPECT_EQ(Local().velZ, 0.0f);

    // Back on the ground but dead, so the refusal that follows can only come from the player being
    // dead.
    Local().onGround = true;
    Local().dead = true;
    EXPECT_EQ(Run("jump"), Lines{"Unknown command jump"});
    EXPECT_EQ(Local().velZ, 0.0f);
    EXPECT_TRUE(Local().onGround);
}

TEST_F(Commands, AttackWhileDeadRespawnsInsteadOfFiring)
{
    // A dead player below the land and off the ground. The first attack is used up by the respawn
    // and leaves the attack flag down; only the second raises it.
    Local().dead = true;
    Local().z = -11;
    Local().onGround = false;
    EXPECT_EQ(Run("+attack"), Lines{});
    EXPECT_FALSE(Local().attack);
    EXPECT_FALSE(Local().dead);  // respawned
    EXPECT_TRUE(Local().onGround);
    EXPECT_EQ(Run("+attack"), Lines{});
    EXPECT_TRUE(Local().attack);
}

// Ending the application cannot be undone within a process: each word runs in a copy of
// this program.
TEST_F(Commands, ExitAndQuitEndTheApplication)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // exit statement, instead of going on from a fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* line : {"exit", "QUIT", " bogus; Exit now"}) {
        // The child reports through its exit code: 0 if the command ended the application, 1 if
        // not. The last line also shows that an unknown first piece does not stop the exit after
        // it, and that the extra word is ignored.
        EXPECT_EXIT(
            {
                ExecuteCommandLine(line, false);
                std::_Exit(plat::AppTerminated() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << line;
    }
    EXPECT_FALSE(plat::AppTerminated());
}

TEST_F(Commands, ConsoleWithoutAWindowDoesNothing)
{
    EXPECT_EQ(Run("console"), Lines{});
}

TEST_F(Commands, NumericSettings)
{
    // The fields a case does not name in after keep their defaults, so each case also checks that
    // the other settings stayed as they were.
    struct Case {
        const char* line;
        Lines console;
        GameSettings_t after;
    };
    // A value that is not all digits, such as abc, -3, +3 or 2.5, counts as no value: the current
    // setting is shown and kept. Digits out of range give the error instead, however many there
    // are. 4294967386 would become a valid 90 if it were cut to 32 bits, so it must be refused
    // before that can happen.
    const Case cases[] = {
        {"fov", {"FOV=90"}, {}},
        {"FOV abc", {"FOV=90"}, {}},
        {"fov 9", {"Must be between [10; 120]"}, {}},
        {"fov 121", {"Must be between [10; 120]"}, {}},
        {"fov 10", {}, {.fov = 10}},
        {"fov 120", {}, {.fov = 120}},
        {"fov 0000000045", {}, {.fov = 45}},
        {"fov 4294967386", {"Must be between [10; 120]"}, {}},  // 2^32 + 90
        {"cl_forwardspeed", {"cl_forwardspeed=300"}, {}},
        {"Cl_SideSpeed", {"cl_sidespeed=480"}, {}},
        {"cl_sidespeed 0", {"CL_SIDESPEED Must be between [1; 1000]"}, {}},
        {"cl_sidespeed 1000", {}, {.cl_sidespeed = 1000}},
        {"cl_forwardspeed 1001", {"CL_FORWARDSPEED Must be between [1; 1000]"}, {}},
        {"cl_forwardspeed 1", {}, {.cl_forwardspeed = 1}},
        {"sensitivity -3", {"sensitivity=7"}, {}},
        {"sensitivity 2.5", {"sensitivity=7"}, {}},
        {"sensitivity +3", {"sensitivity=7"}, {}},
        {"sensitivity 25", {}, {.sensitivity = 25}},
        {"sensitivity 26", {"SENSITIVITY Must be between [1; 25]"}, {}},
        {"sensitivity 99999999999", {"SENSITIVITY Must be between [1; 25]"}, {}},
        {"sensitivity 99999999999;sensitivity 3", {"SENSITIVITY Must be between [1; 25]"}, {.sensitivity = 3}},
        {"sensitivity 12 extra", {}, {.sensitivity = 12}},
    };
    for (const Case& c : cases) {
        // Back to the defaults before each case, or the 120 accepted in one would be the value
        // shown or compared in the next.
        GameSettings = GameSettings_t{};
        EXPECT_EQ(Run(c.line), c.console) << c.line;
        EXPECT_EQ(GameSettings.fov, c.after.fov) << c.line;
        EXPECT_EQ(GameSettings.sensitivity, c.after.sensitivity) << c.line;
        EXPECT_EQ(GameSettings.cl_forwardspeed, c.after.cl_forwardspeed) << c.line;
        EXPECT_EQ(GameSettings.cl_sidespeed, c.after.cl_sidespeed) << c.line;
    }
}

TEST_F(Commands, EachSaysWhatItDid)
{
    struct Case {
        const char* command;
        CommandResult result;
    };
    // Done means the command took effect, Shown that it only printed something, Failed that it was
    // refused or lacked what it needs. A bare fov is Shown because there is a value to print,
    // while a bare name or bind gives only its usage line and is Failed. Config files depend on
    // the difference: there a line such as "bind f1", which only shows, is refused.
    const Case cases[] = {
        {"fov 100", CommandResult::Done},        {"fov", CommandResult::Shown},
        {"fov 9", CommandResult::Failed},        {"Sensitivity 3", CommandResult::Done},
        {"cl_sidespeed 0", CommandResult::Failed}, {"name Zed", CommandResult::Done},
        {"name", CommandResult::Failed},         {"bind f kill", CommandResult::Done},
        {"bind f", CommandResult::Shown},        {"bind", CommandResult::Failed},
        {"bind nokey kill", CommandResult::Failed}, {"nokey", CommandResult::Failed},
        {"help", CommandResult::Shown},          {"+forward", CommandResult::Done},
        {"exec", CommandResult::Failed},         {"", CommandResult::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecuteCommand(c.command, false), c.result) << c.command;
    Local().onGround = false;
    EXPECT_EQ(ExecuteCommand("jump", false), CommandResult::Failed) << "in the air";
}

TEST_F(Commands, SettingShownTruncatedTowardZero)
{
    // Rounding to the nearest would show 8 here.
    GameSettings.sensitivity = 7.9f;
    EXPECT_EQ(Run("sensitivity"), Lines{"sensitivity=7"});
}

TEST_F(Commands, Bind)
{
    struct Case {
        const char* line;
        Lines console;
    };
    // The cases run in order on one binding table, so a line that shows a key prints what an
    // earlier line stored. Bind joins three action words with blanks, missing ones being empty:
    // jump is stored with two blanks after it, "Fov 100" with one. The default bindings carry no
    // such padding. Known keys are shown by the table's own lower-case name, unknown ones as they
    // were typed.
    const Case cases[] = {
        {"bind", {"BIND [KEY] [ACTION]"}},
        {"bind f1", {"f1=help; console"}},
        {"BIND F1", {"f1=help; console"}},
        {"bind f2", {"f2="}},
        {"bind NoSuchKey", {"Unknown key NoSuchKey"}},
        {"bind PrintScreen jump", {"Unknown key PrintScreen"}},
        {"bind Tab jump", {}},
        {"bind tab", {"tab=jump  "}},
        {"bind \"`\"", {"grave=console"}},
        {"bind ` kill", {}},
        {"bind grave", {"grave=kill  "}},
        {"bind f1 help", {}},
        {"bind f1", {"f1=help  "}},
        {"bind F3 Fov 100", {}},
        {"bind f3", {"f3=Fov 100 "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.console) << c.line;
    // The padding is part of the stored command, not added when it is shown. Entries 112 and 114
    // are f1 and f3.
    EXPECT_EQ(BindingTable[112].command, "help  ");
    EXPECT_EQ(BindingTable[114].command, "Fov 100 ");
}

TEST_F(Commands, Name)
{
    EXPECT_EQ(Run("name"), Lines{"NAME [YOUR NAME]"});
    EXPECT_EQ(PlayerNames[LocalPlayer], "Player 1");
    // The command word is matched without regard to case, but the name keeps its bytes as typed,
    // including a capital outside ASCII.
    EXPECT_EQ(Run("NAME \xC5sa"), Lines{});
    EXPECT_EQ(PlayerNames[LocalPlayer], "\xC5sa");
}

TEST_F(Commands, HelpAndAboutClearTheConsoleFirst)
{
    // Run would empty the console itself and hide whether the command does, so this test calls the
    // interpreter directly. The old line must be gone after help, and the help text after about.
    ConsolePrint("old line", true);
    ExecuteCommandLine("help", true);
    EXPECT_EQ(Console(), HelpBlock);

    ExecuteCommandLine("about", true);
    const Lines about = Console();
    // Stops the test here if the count is wrong, as the checks below index up to row 11.
    ASSERT_EQ(about.size(), 12u);
    EXPECT_EQ(about[0], ConsoleSeparator);
    EXPECT_EQ(about[1], " About Quorvel 3D");
    EXPECT_EQ(about[3], std::string("   ") + CreditLine + ";");
    EXPECT_EQ(about[4], "   DXLibrary: Nuke_DX.lib;");
    EXPECT_EQ(about[5], "   GLLibrary: Standard opengl32.dll;");
    EXPECT_EQ(about[7], std::string("   ") + ContactLine + ";");
    EXPECT_EQ(about[8], std::string("   ") + HomeSiteLine);
    EXPECT_EQ(about[10], " End.");
    EXPECT_EQ(about[11], ConsoleSeparator);
    for (int blank : {2, 6, 9})
        EXPECT_EQ(about[blank], "");
    // No row may be wider than the 60 columns of the console.
    for (const std::string& line : about)
        EXPECT_LE(line.size(), 60u) << line;
}

TEST_F(Commands, AnyBytesOfAnyLength)
{
    // A fixed seed, so a failure can be repeated with the same bytes.
    std::mt19937 random(7);
    std::string line(1 << 16, '\0');
    for (char& c : line)
        c = static_cast<char>(random());
    ExecuteCommandLine(line, true);
    // With the first and last empty pieces silent, 100000 semicolons give 99999 messages, far more
    // than the console holds. The last check of this test proves that count never passes
    // ConsoleRows.
    ExecuteCommandLine(std::string(100000, ';'), true);
    ExecuteCommandLine("bind f2 " + std::string(100000, 'x'), true);
    // The 100000 letters of the one action word and the two blanks bind puts after it: nothing
    // cuts a long word short.
    EXPECT_EQ(BindingTable[113].command.size(), 100002u);
    ExecuteCommandLine("name " + std::string(5000, '\xFF'), true);
    EXPECT_EQ(PlayerNames[LocalPlayer].size(), 5000u);
    EXPECT_LE(ConsoleBuffer.count, ConsoleRows);
}

TEST(AnsiCase, Windows1252Letters)
{
    struct Case {
        unsigned char upper, lower;
    };
    // Most pairs lie 0x20 apart, as in ASCII, but 0x8A, 0x8C and 0x8E are only 0x10 below their
    // small letters and 0x9F is 0x60 below 0xFF. Adding or taking away one fixed distance would
    // get these wrong.
    const Case pairs[] = {{'A', 'a'}, {'Z', 'z'}, {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD8, 0xF8},
                          {0xDE, 0xFE}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (const Case& c : pairs) {
        // Built from unsigned values, and printed as int below, so that a failure names the byte
        // by its number.
        const std::string upper(1, static_cast<char>(c.upper)), lower(1, static_cast<char>(c.lower));
        EXPECT_EQ(AnsiLower(upper), lower) << int(c.upper);
        EXPECT_EQ(AnsiUpper(lower), upper) << int(c.lower);
        EXPECT_EQ(AnsiLower(lower), lower) << int(c.lower);
        EXPECT_EQ(AnsiUpper(upper), upper) << int(c.upper);
    }
    // Multiplication and division signs, sharp s, micro sign, digits and punctuation stay.
    const std::string unchanged = "\xD7\xF7\xDF\xB5\x9B\x8B" "09@[`{_;";
    // 0xD7 and 0xF7 lie 0x20 apart in the midst of the accented letters, so a plain range check
    // would turn one into the other. The characters @, [, ` and { border the ASCII letters and
    // catch a range that is one too wide.
    EXPECT_EQ(AnsiLower(unchanged), unchanged);
    EXPECT_EQ(AnsiUpper(unchanged), unchanged);
    // The explicit length keeps the zero byte inside the string; the T after it must still be
    // converted.
    EXPECT_EQ(AnsiLower(std::string("Se\0T", 4)), std::string("se\0t", 4));
}

TEST(IsDigits, OnlyTheTenDigits)
{
    // An empty text passes, so a caller that needs a number has to check for a missing one itself.
    EXPECT_TRUE(IsDigits(""));
    EXPECT_TRUE(IsDigits("0123456789"));
    // The slash and the colon are the direct neighbours of 0 and 9 in ASCII, and 0xB9 is the
    // superscript one of Windows-1252, which some character tests take for a digit.
    for (const char* text : {"-3", "+3", "2.5", " 1", "1 ", "a", "\xB9", "/", ":"})
        EXPECT_FALSE(IsDigits(text)) << text;
}

}  // namespace
