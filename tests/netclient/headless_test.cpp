// The headless client as a program: it joins the test's server on loopback, plays as the
// bot or from a script, and leaves its figures as JSON. The server runs here on the real
// clock, round by round, until the program has ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_server.h"

extern char** environ;

namespace {

// Counted from the spawn on the steady clock. A program still running at the limit makes Run
// return -1 and is left for TearDown to kill.
constexpr auto ProgramLimit = std::chrono::seconds(60);

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every test has its own server and its own folder. Run keeps the server answering while the
// program lives, since both the server and the wait for the program share this one thread.
class HeadlessTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(StartTestServer(server, error)) << error;
        // The process id keeps apart test programs running side by side, and the test's name keeps
        // apart the tests within one program.
        folder = std::filesystem::temp_directory_path() /
                 ("quorvel-headless-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // child is still positive when Run gave up at its limit. The program is killed and reaped
        // before the server closes and the folder goes, so it cannot write into a folder being
        // removed.
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        StopTestServer(server);
        std::filesystem::remove_all(folder);
    }

    // Runs the program with these arguments, serving it until it ends; its exit status,
    // its output in output.
    int Run(std::vector<std::string> arguments)
    {
        const std::string out = (folder / "out.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The actions run in the order they were added: the first creates and empties the file, so
        // this one can open it without O_CREAT.
        posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_APPEND, 0600);
        // argv[0] is both the path to spawn and the program's own name. The two literals are
        // joined with nothing between them, so the build directory has to end with its separator.
        arguments.insert(arguments.begin(), QUORVEL_BUILD_DIR "quorvel3d-client");
        std::vector<char*> argv;
        // The pointers are taken only after the insert above, which may move the strings. They
        // stay valid because arguments is not touched again before the spawn.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself, with 0 for success, and does not search
        // PATH.
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (std::chrono::steady_clock::now() - start < ProgramLimit) {
            // The server's clock is the milliseconds since this spawn, so it begins near zero in
            // each call.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            ServeRound(server, ms.count());
            // WNOHANG returns 0 while the program runs, so the loop goes on serving it; a blocking
            // wait would leave the client without an answering server.
            if (waitpid(child, &status, WNOHANG) == child) {
                // Once reaped, the process id may be given to another process, so TearDown must
                // not signal it.
                child = -1;
                output = ReadFile(out);
                // A program ended by a signal has no exit status and gives -1, which no test here
                // expects.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(1000);
        }
        return -1;
    }

    TestServer_t server;
    std::filesystem::path folder;
    pid_t child = -1;
    std::string output;
};

TEST_F(HeadlessTest, TheBotPlaysAndItsFiguresAreWritten)
{
    const std::string stats = (folder / "stats.json").string();
    ASSERT_EQ(Run({"--connect", TestServerTarget(server), "--bot", "--seconds", "3", "--stats", stats, "--name", "Hal"}), 0)
        << output;
    EXPECT_NE(output.find("Connected to " + TestServerTarget(server)), std::string::npos) << output;
    const std::string json = ReadFile(stats);
    // The fields are sought as plain text, so spaces and quotes count too. Of the figures, only
    // the checksum mismatches are held to a value here.
    for (const char* field : {"\"prediction_error\": {\"count\": ", "\"p50\": ", "\"p99\": ", "\"max\": ",
                              "\"corrections\": ", "\"bytes_up\": ", "\"bytes_down\": ", "\"late_inputs\": ",
                              "\"checksum_mismatches\": 0", "\"over_half\": ", "\"longest_snapshot_gap_ms\": ", "\"events\": [",
                              "\"text\": \"Connecting to "})
        EXPECT_NE(json.find(field), std::string::npos) << field << " in\n" << json;
    // A run that compared no prediction with a snapshot could still write every field, so the
    // count itself must not be zero.
    EXPECT_EQ(json.find("\"prediction_error\": {\"count\": 0,"), std::string::npos) << json;
}

TEST_F(HeadlessTest, AScriptedClientPlaysItsSteps)
{
    const std::filesystem::path script = folder / "walk.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the program reads it. Its lines cover a comment, a blank line, a trailing j, and a
    // negative turn.
    std::ofstream(script) << "# forward, turning right, jumping now and then\n4 0 10 0\n4 0 10 0 j\n\n4 16 -5 2\n";
    ASSERT_EQ(Run({"--connect", TestServerTarget(server), "--script", script.string(), "--seconds", "1"}), 0) << output;
    EXPECT_NE(output.find("Connected to "), std::string::npos) << output;
}

TEST_F(HeadlessTest, BadCommandLinesAreRefusedWithTheirReason)
{
    const std::filesystem::path badScript = folder / "bad.txt";
    std::ofstream(badScript) << "4 0 10 0\n4 0 ten 0\n";
    // The first two cases give neither and both of the options of which exactly one is needed.
    // Others take a value just out of range, such as 0 seconds or a loss of 101, or leave out the
    // last option's value.
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--bot"}, "one of --connect HOST[:PORT] and --find is needed"},
        {{"--connect", "127.0.0.1", "--find", "--bot"}, "one of --connect HOST[:PORT] and --find is needed"},
        {{"--connect", "127.0.0.1"}, "one of --bot and --script FILE is needed"},
        {{"--connect", "127.0.0.1", "--bot", "--seconds", "0"}, "bad option --seconds 0"},
        {{"--connect", "127.0.0.1", "--bot", "--stats"}, "--stats wants a value"},
        {{"--connect", "127.0.0.1", "--bot", "--fakeloss", "101"}, "bad option --fakeloss 101"},
        {{"--connect", "127.0.0.1", "--script", badScript.string()}, "line 2 is not HELD TAPPED DX DY"},
        {{"--connect", "127.0.0.1", "--script", (folder / "none.txt").string()}, "cannot read"},
    };
    for (const auto& c : cases) {
        // Each call empties out.txt first, so output holds this case's words alone.
        EXPECT_EQ(Run(c.arguments), 2) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    }
}

}  // namespace
