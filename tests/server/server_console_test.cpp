// The server's console commands and its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Zandor_svcmd.h"
#include "Zandor_sv.h"
#include "Zandor_svgame.h"
#include "Zandor_svopt.h"
#include "server_fixture.h"

namespace {

using servertest::ServerTest;

// The rows run in order on one console, so each accepted value stays for the rows after it and a
// refused one must change nothing. The ends of each range are tried beside the numbers just
// outside: 20 and 100 are taken, 19 and 101 are not.
TEST_F(ServerTest, SettingsAreShownSetOrRefusedOutsideTheirRange)
{
    struct Case {
        const char* line;
        const char* printed;
    };
    const Case cases[] = {
        {"sv_snaprate", "sv_snaprate is 50"},
        {"sv_snaprate 20", "sv_snaprate is 20"},
        {"sv_snaprate 100", "sv_snaprate is 100"},
        {"sv_snaprate 19", "sv_snaprate takes a number from 20 to 100"},
        {"sv_snaprate 101", "sv_snaprate takes a number from 20 to 100"},
        {"sv_snaprate 5x", "sv_snaprate takes a number from 20 to 100"},
        {"  sv_snaprate\t 30  ", "sv_snaprate is 30"},
        {"sv_bots", "sv_bots is 0"},
        {"sv_bots 4", "sv_bots is 4: 4 playing"},
        {"sv_bots 16", "sv_bots takes a number from 0 to 15"},
        {"sv_bots -1", "sv_bots takes a number from 0 to 15"},
        {"frobnicate now", "Unknown command \"frobnicate\": help lists the commands"},
        {"say", "say takes the text to send"},
        {"say  gl hf ", "Server: gl hf"},
    };
    for (const Case& c : cases) {
        RunServerCommand(console, c.line);
        // A fatal check, because calling back() on an empty vector is undefined. Only the last
        // line printed is compared.
        ASSERT_FALSE(printed.empty()) << c.line;
        EXPECT_EQ(printed.back(), c.printed) << c.line;
    }
    // 30 comes from the row padded with blanks and a tab, the last rate accepted. The 4 bots
    // outlast the refused 16 and -1 that follow them.
    EXPECT_EQ(GameSnapshotRate(), 30);
    EXPECT_EQ(GameBots(), 4);
    // Blank lines and comment lines print nothing, not even an unknown-command message, so the
    // count must stand still.
    const size_t before = printed.size();
    RunServerCommand(console, "   ");
    RunServerCommand(console, "// a comment");
    EXPECT_EQ(printed.size(), before);
}

TEST_F(ServerTest, HelpListsEveryCommandAndQuitEnds)
{
    RunServerCommand(console, "help");
    // Fatal, since the loop uses one index for both lists. Each help line must begin with its
    // command's name, in the order of the command table.
    ASSERT_EQ(printed.size(), ServerCommands().size());
    for (size_t i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed[i].substr(0, printed[i].find(' ')), ServerCommands()[i].name);
    EXPECT_FALSE(console.quit);
    RunServerCommand(console, "quit");
    EXPECT_TRUE(console.quit);
}

// exec runs files of the folder the server runs in, and nothing from outside it.
class ExecTest : public ServerTest {
protected:
    // The working directory is the whole process's, so the one found at the start is kept and put
    // back for the tests that follow.
    std::filesystem::path before, folder;
    void SetUp() override
    {
        ServerTest::SetUp();
        before = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("quorvel-exec-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before its TearDown may have left under the same name.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "inner");
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        // The process leaves the folder before deleting it, as Windows does not remove a directory
        // that is some process's current one.
        std::filesystem::current_path(before);
        std::filesystem::remove_all(folder);
        ServerTest::TearDown();
    }
    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        // Binary mode keeps the \r\n of a test's text as written. The temporary stream closes at
        // the end of the statement, so the file is complete before a command reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(ExecTest, AFileOfCommandsRunsLineByLine)
{
    // Mixes both line endings, an empty line and a last line without a newline. The nested file
    // runs in its place: sv_bots goes from 2 to 3, then the outer file resumes with say.
    Write("server.cfg", "// the LAN party's\r\nsv_snaprate 25\r\n\r\nsv_bots 2\nexec more.cfg\nsay ready");
    Write("more.cfg", "sv_bots 3\n");
    RunServerCommand(console, "exec server.cfg");
    EXPECT_EQ(GameSnapshotRate(), 25);
    EXPECT_EQ(GameBots(), 3);
    EXPECT_EQ(printed.back(), "Server: ready");
}

TEST_F(ExecTest, NamesLeadingOutOfTheFolderAndOversizedFilesAreNotRun)
{
    // The files exist and hold valid commands, so a name check that let one through would show as
    // a changed rate.
    Write("inner/deep.cfg", "sv_snaprate 21\n");
    Write(folder.parent_path() / "outside.cfg", "sv_snaprate 22\n");
    // The slashes make one long comment line, and the 16 bytes after them bring the file to the
    // limit plus 2: 65522 + 16 = 65538.
    Write("big.cfg", std::string(MaxExecFileBytes - 14, '/') + "\nsv_snaprate 23\n");
    const char* refused[] = {"../outside.cfg", "inner/deep.cfg", "inner\\deep.cfg", "..", "C:deep.cfg", ""};
    for (const char* name : refused) {
        RunServerCommand(console, std::string("exec ") + name);
        EXPECT_EQ(printed.back(),
                  std::string("exec takes the name of a file in the server's folder, not \"") + name + "\"");
    }
    RunServerCommand(console, "exec missing.cfg");
    EXPECT_EQ(printed.back(), "exec missing.cfg: cannot open it");
    RunServerCommand(console, "exec big.cfg");
    EXPECT_EQ(printed.back(), "exec big.cfg: larger than 65536 bytes, not run");
    EXPECT_EQ(GameSnapshotRate(), DefaultSnapRate);
    // This file lies beside the test's folder, so TearDown's remove_all does not reach it.
    std::filesystem::remove(folder.parent_path() / "outside.cfg");
}

TEST_F(ExecTest, AFileThatRunsItselfStopsAtTheDepthLimit)
{
    Write("loop.cfg", "exec loop.cfg\n");
    RunServerCommand(console, "exec loop.cfg");
    // Comparing the whole list shows that the refusal is printed once, at the innermost level, and
    // not again as each outer file ends.
    EXPECT_EQ(printed, std::vector<std::string>{"exec loop.cfg: files run files 8 deep at most"});
    // The depth must be back at 0, or later exec commands would reach the limit too early.
    EXPECT_EQ(console.execDepth, 0);
}

TEST(ServerOptions, TheCommandLineIsReadOrRefusedWithTheReason)
{
    struct Case {
        std::vector<std::string_view> arguments;
        std::string error;  // empty: read
    };
    // Numbers are tried at their limits: seed 4294967295 is the largest 32-bit value and
    // 4294967296 is one more. The long name has 33 characters, one over the limit, and the short
    // one is refused for its escape byte.
    const Case cases[] = {
        {{}, ""},
        {{"--port", "0", "--bots", "15", "--seed", "4294967295", "--exec", "a.cfg", "--seconds", "2", "--name", "LAN"},
         ""},
        {{"--port"}, "--port needs a value"},
        {{"--port", "65536"}, "--port takes a port from 0 (any free one) to 65535, not \"65536\""},
        {{"--port", "-1"}, "--port takes a port from 0 (any free one) to 65535, not \"-1\""},
        {{"--bots", "16"}, "--bots takes a number from 0 to 15, not \"16\""},
        {{"--seed", "4294967296"}, "--seed takes a number from 0 to 4294967295, not \"4294967296\""},
        {{"--seconds", "0"}, "--seconds takes a number of seconds from 1, not \"0\""},
        {{"--exec", ""}, "--exec takes the name of a file"},
        {{"--name", std::string_view("a\x1b[2J", 5)}, "--name takes 1 to 32 printable characters, not \"a\x1b[2J\""},
        {{"--name", "123456789012345678901234567890123"},
         "--name takes 1 to 32 printable characters, not \"123456789012345678901234567890123\""},
        {{"--bots", "2", "-v"}, "unknown option \"-v\""},
        {{"port", "2"}, "unknown option \"port\""},
    };
    // Fresh options and error text for each case, so nothing carries over from the one before.
    for (const Case& c : cases) {
        ServerOptions_t options;
        std::string error;
        EXPECT_EQ(ReadServerOptions(c.arguments, options, error), c.error.empty()) << c.error;
        EXPECT_EQ(error, c.error);
    }
    ServerOptions_t options;
    std::string error;
    const std::vector<std::string_view> all = {"--port", "0",       "--bots",    "15", "--seed", "77",
                                               "--exec", "a.cfg",   "--seconds", "2",  "--name", "LAN"};
    ASSERT_TRUE(ReadServerOptions(all, options, error));
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.bots, 15);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 77u);
    EXPECT_EQ(options.execFile, "a.cfg");
    EXPECT_EQ(options.seconds, 2);
    EXPECT_EQ(options.name, "LAN");
    const ServerOptions_t defaults;
    EXPECT_EQ(defaults.port, net::DefaultPort);
    // Spells the number out as well, so that a changed constant fails here instead of passing
    // unseen through the line above.
    EXPECT_EQ(defaults.port, 26260);
}

}  // namespace
