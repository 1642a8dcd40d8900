// The application object: start without a display, the idle-driven loop, termination,
// the exception display, the executable's path, the clock.
#include <SDL2/SDL.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "display_fixture.h"
#include "testing.h"

namespace {

// Unsets an environment variable for the life of the object.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : name_(name)
    {
        if (const char* value = std::getenv(name))
            saved_ = value;
        unsetenv(name);
    }
    ~ScopedUnset()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
    }
private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(AppInitialize, FailsWithAReasonWithoutADisplay)
{
    ScopedUnset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
    std::string error;
    EXPECT_FALSE(plat::AppInitialize(error));
    EXPECT_NE(error.find("Cannot open the display"), std::string::npos) << error;
    plat::AppFinalize();
}

using AppLoop = DisplayTest;

TEST_F(AppLoop, IdleRunsBackToBackUntilTerminated)
{
    int calls = 0;
    plat::AppSetIdleHandler([&](bool& done) {
        done = false;
        if (++calls == 5)
            plat::AppTerminate();
    });
    plat::AppRun();
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(plat::AppTerminated());
}

Uint32 PushUserEvent(Uint32, void* fired)
{
    *static_cast<std::atomic<bool>*>(fired) = true;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    return 0;
}

TEST_F(AppLoop, IdleThatIsDoneWaitsForTheNextEvent)
{
    // Calls before the timer's event are woken by the odd event of the display, a few at most;
    // a loop that did not wait would make thousands of them in the timer's 50 ms.
    std::atomic<bool> fired = false;  // set on SDL's timer thread
    bool started = false;
    int callsBeforeTheEvent = 0;
    plat::AppSetIdleHandler([&](bool& done) {
        done = true;
        if (!started) {
            started = true;
            SDL_AddTimer(50, PushUserEvent, &fired);
        } else if (fired) {
            plat::AppTerminate();
        } else {
            ++callsBeforeTheEvent;
        }
    });
    plat::AppRun();
    EXPECT_LT(callsBeforeTheEvent, 10);
}

TEST_F(AppLoop, RunReturnsAtOnceWhenAlreadyTerminated)
{
    int calls = 0;
    plat::AppSetIdleHandler([&](bool& done) {
        done = false;
        ++calls;
    });
    plat::AppTerminate();
    plat::AppRun();
    EXPECT_EQ(calls, 0);
}

TEST_F(AppLoop, QuitRequestsTerminate)
{
    struct Case {
        const char* name;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"window manager quit",
         [] {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
         }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
        {"SIGHUP, a closing terminal", [] { std::raise(SIGHUP); }},
        {"SIGQUIT", [] { std::raise(SIGQUIT); }},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(plat::AppInitialize(error)) << error;  // a new run: not terminated
        ASSERT_FALSE(plat::AppTerminated());
        c.request();
        EXPECT_TRUE(PumpUntil(plat::AppTerminated)) << c.name;
    }
}

// Past a file-size limit a write fails with its reason, as on a full disk; the program goes on.
TEST_F(AppLoop, AFileSizeLimitIsAWriteError)
{
    const std::string path = testing::TempDir() + "quorvel-limited-" + std::to_string(getpid());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    rlimit before = {}, nothing = {};
    getrlimit(RLIMIT_FSIZE, &before);
    nothing.rlim_max = before.rlim_max;
    setrlimit(RLIMIT_FSIZE, &nothing);
    const ssize_t written = write(fd, "x", 1);
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &before);
    close(fd);
    unlink(path.c_str());
    EXPECT_EQ(written, -1);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(plat::AppTerminated());
}

TEST_F(AppLoop, TheErrorBoxGoesWhenASignalAsksForTheEnd)
{
    const std::string title = "Quorvel box " + std::to_string(getpid());
    const std::string stamp = testing::TempDir() + "quorvel-box-signal-" + std::to_string(getpid());
    plat::AppSetTitle(title);
    // Another process watches for the box and sends the signal (the time just before it goes
    // to the stamp file); nothing in this one may run at the moment SDL forks the box: the
    // box's process could be left stuck on a lock another thread held. With no box it sends
    // the signal all the same, and a box still there 3 s later it closes as a player would.
    const std::string shown = "xwininfo -root -children | grep -F '\"" + title + "\": '";
    const std::string script = "seen=2; for i in $(seq 200); do " + shown + " > /dev/null && { seen=0; break; }; "
                               "sleep 0.1; done; date +%s%N > " + stamp + "; kill -TERM " + std::to_string(getpid()) +
                               "; for i in $(seq 30); do " + shown + " > /dev/null || exit $seen; sleep 0.1; done; "
                               "xdotool key --window $(" + shown + " | awk '{ print $1 }') Return; exit 1";
    const pid_t watcher = fork();
    if (watcher == 0) {
        execlp("sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(watcher, 0);
    plat::AppShowException("shown until the end is asked for");
    const auto returned = std::chrono::system_clock::now().time_since_epoch();
    int status = 0;
    waitpid(watcher, &status, 0);
    std::ifstream sentAt(stamp);
    long long sent = 0;
    sentAt >> sent;
    std::filesystem::remove(stamp);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "no box came";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the box was still on screen 3 s after the signal";
    EXPECT_LT(std::chrono::duration<double>(returned - std::chrono::nanoseconds(sent)).count(), 1.0);
    EXPECT_TRUE(plat::AppTerminated());

    const double before = plat::AppClockSeconds();
    plat::AppShowException("never shown");
    EXPECT_LT(plat::AppClockSeconds() - before, 0.5) << "a box was shown after the end was asked for";
    plat::AppSetTitle("");
}

TEST_F(AppLoop, FinalizeClosesFormsLeftOpenAndTheNextRunStartsWithout)
{
    plat::Form* leftOpen = MakeMainForm(false);
    plat::FormShow(leftOpen);
    plat::AppFinalize();

    std::string error;
    ASSERT_TRUE(plat::AppInitialize(error)) << error;
    plat::Form* main = MakeMainForm(false);  // the new run's first form: its main form
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(WindowOf(main));
    SDL_PushEvent(&close);
    plat::AppProcessEvents();
    EXPECT_TRUE(plat::AppTerminated()) << "closing the main form ends the run";
}

TEST(AppShowException, GoesToTheBoxAndToStandardError)
{
    std::string shown;
    plat::AppSetExceptionBox([&](const std::string& message) { shown = message; });
    testing::internal::CaptureStderr();
    plat::AppShowException("Cannot load picture Data/textures/grass.bmp: gone");
    const std::string err = testing::internal::GetCapturedStderr();
    plat::AppSetExceptionBox(nullptr);
    EXPECT_EQ(shown, "Cannot load picture Data/textures/grass.bmp: gone");
    EXPECT_NE(err.find("Cannot load picture Data/textures/grass.bmp: gone"), std::string::npos) << err;
}

TEST(AppExecutablePath, IsTheResolvedPathOfThisProgram)
{
    const std::filesystem::path path = plat::AppExecutablePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "platform_tests");
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST(AppClock, SleepAdvancesTheClock)
{
    const double before = plat::AppClockSeconds();
    plat::AppSleep(0.02);
    EXPECT_GE(plat::AppClockSeconds() - before, 0.02);
}

}  // namespace
