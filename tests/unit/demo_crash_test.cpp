// Recordings in processes of their own: killed while recording, two at once under one name,
// stopped by a full disk; and what stands in a working file's place (a pipe, a link out of
// the folder), which recording never opens.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "demo_recording.h"

namespace fs = std::filesystem;

namespace {

// A copy of this process that runs body with a pipe to the parent and then ends; it
// inherits the game as it is now.
class Child {
public:
    explicit Child(const std::function<void(Child&)>& body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            toParent_ = up[1];
            fromParent_ = down[0];
            body(*this);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
    }
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fromChild_);
        close(toChild_);
    }
    bool Started() const { return pid_ > 0; }
    // In the child: tells the parent, and waits for its word.
    void Tell(const std::string& text) const { (void)!write(toParent_, text.data(), text.size()); }
    void AwaitWord() const
    {
        char word;
        (void)!read(fromParent_, &word, 1);
    }
    // In the parent.
    void SayGo() const { (void)!write(toChild_, "g", 1); }
    // What the child tells, up to `end`; a line saying so when that does not come in time.
    std::string Await(char end, int seconds = 60) const
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fromChild_, POLLIN, 0};
            if (poll(&ready, 1, 100) != 1)
                continue;
            if (read(fromChild_, &c, 1) != 1 || c == end)
                return text;
            text += c;
        }
        return "(nothing within " + std::to_string(seconds) + " s)";
    }
    // Ends the child with the signal; true once it is gone.
    bool End(int signal)
    {
        int status = 0;
        const bool gone = kill(pid_, signal) == 0 && waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return gone && WIFSIGNALED(status) && WTERMSIG(status) == signal;
    }
    bool Finished()
    {
        int status = 0;
        const bool done = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return done;
    }

private:
    pid_t pid_ = -1;
    int toParent_ = -1, fromParent_ = -1, fromChild_ = -1, toChild_ = -1;
};

// Killed (SIGKILL, or SIGHUP as a closing terminal sends it) 2.5 seconds into a recording:
// the next start keeps the two whole seconds, which replay exactly.
TEST_F(DemoRecordingTest, AKilledRecordingIsKeptAtTheNextStart)
{
    for (const int signal : {SIGKILL, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(Demos());
        Child game([this](Child& self) {
            ExecuteCommandLine("record killed", true);
            match_.Play(250);
            self.Tell("r");
            for (;;)
                pause();
        });
        ASSERT_TRUE(game.Started());
        ASSERT_EQ(game.Await('r'), "") << "the recording did not get under way";
        ASSERT_TRUE(game.End(signal));
        EXPECT_TRUE(fs::exists(InDemos("killed.dem.part")));
        Printed();
        RecoverDemos();
        EXPECT_EQ(Printed(), "Demo killed was cut short: 2.00 seconds kept as killed-recovered");
        EXPECT_EQ(ReplayedSteps("killed-recovered"), 200);
        EXPECT_FALSE(fs::exists(InDemos("killed.dem.part")));
    }
}

// Two games record one name at once; each keeps its demo, and the second says where.
TEST_F(DemoRecordingTest, TwoGamesRecordingOneNameKeepBothDemos)
{
    const auto game = [this](int steps) {
        return [this, steps](Child& self) {
            ExecuteCommandLine("record race", true);
            self.Tell("s");
            self.AwaitWord();
            match_.Play(steps);
            Printed();
            ExecuteCommandLine("stop", true);
            self.Tell(Printed() + "\n");
        };
    };
    Child first(game(100)), second(game(150));
    ASSERT_TRUE(first.Started() && second.Started());
    ASSERT_EQ(first.Await('s'), "");
    ASSERT_EQ(second.Await('s'), "");
    first.SayGo();
    EXPECT_EQ(first.Await('\n'), "Demo race recorded: 1.00 seconds");
    second.SayGo();
    EXPECT_EQ(second.Await('\n'), "Demo race-2 recorded: 1.50 seconds (race is another game's)");
    EXPECT_TRUE(first.Finished());
    EXPECT_TRUE(second.Finished());
    EXPECT_EQ(ReplayedSteps("race"), 100);
    EXPECT_EQ(ReplayedSteps("race-2"), 150);
}

// A write that fails (here the file-size limit, which cuts a write short and then refuses
// it) ends the recording with the system's reason; what the file held is kept.
TEST_F(DemoRecordingTest, AFailedWriteSaysWhyAndKeepsWhatWasWritten)
{
    Child game([this](Child& self) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{2500, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        ExecuteCommandLine("record full", true);
        for (int step = 0; step < 20000 && DemoRecording(); ++step)
            match_.Play(1);
        self.Tell(Printed() + "\n");
    });
    ASSERT_TRUE(game.Started());
    const std::string said = game.Await('\n');
    EXPECT_TRUE(game.Finished());
    EXPECT_THAT(said, testing::MatchesRegex("Recording demo full"
                                            "Demo .*full.dem: cannot be written \\(File too large\\); "
                                            "[0-9]+.00 seconds kept as full-recovered"));
    EXPECT_GT(ReplayedSteps("full-recovered"), 0);
    EXPECT_FALSE(fs::exists(InDemos("full.dem.part")));
}

// Runs call, and fails the test when it has not returned within ten seconds; unblock then
// frees it, so that the test can end.
void WithinTenSeconds(const std::function<void()>& call, const std::function<void()>& unblock)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return;
    unblock();
    done.wait();
    ADD_FAILURE() << "blocked";
}

// A pipe or a link where a working file would go is passed over: recording neither blocks
// on the pipe nor writes through the link, and start-up leaves both alone.
TEST_F(DemoRecordingTest, WhatStandsInAWorkingFilesPlaceIsLeftAlone)
{
    fs::create_directories(Demos());
    const std::string fifo = InDemos("fifo.dem.part");
    const std::string outside = fs::temp_directory_path() / ("quorvel-outside-" + std::to_string(getpid()));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(outside) << "the player's own file";
    fs::create_symlink(outside, InDemos("link.dem.part"));
    const auto unblock = [&] { close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)); };
    for (const char* name : {"fifo", "link"}) {
        SCOPED_TRACE(name);
        WithinTenSeconds([&] { ExecuteCommandLine(std::string("record ") + name, true); }, unblock);
        match_.Play(100);
        Printed();
        ExecuteCommandLine("stop", true);
        EXPECT_EQ(Printed(), std::string("Demo ") + name + " recorded: 1.00 seconds");
        EXPECT_EQ(ReplayedSteps(name), 100);
    }
    WithinTenSeconds(RecoverDemos, unblock);
    EXPECT_EQ(Printed(), "");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::read_symlink(InDemos("link.dem.part")), outside);
    EXPECT_EQ(ReadBytes(outside), "the player's own file");
    fs::remove(outside);
}

// record makes the folders it needs as the config write does: the player's alone.
TEST_F(DemoRecordingTest, RecordMakesItsFoldersPrivate)
{
    const std::string own = TestConfigFolder();
    const std::string fresh = own + "/fresh";
    fs::remove_all(fresh);
    setenv("QUORVEL_CONFIG_DIR", (fresh + "/config").c_str(), 1);
    ExecuteCommandLine("record private", true);
    ExecuteCommandLine("stop", true);
    setenv("QUORVEL_CONFIG_DIR", own.c_str(), 1);
    for (const char* folder : {"", "/config", "/config/demos"}) {
        struct stat status = {};
        ASSERT_EQ(stat((fresh + folder).c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(fs::is_regular_file(fresh + "/config/demos/private.dem"));
    fs::remove_all(fresh);
}

}  // namespace
