// The application object: start without a display, the idle-driven loop, termination,
// the exception display, the executable's path, the clock.
#include <SDL2/SDL.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "display_fixture.h"
#include "sdl/internal.h"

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

// The id of the top-level window with exactly this title, or empty.
std::string WindowWithTitle(const std::string& title)
{
    const std::string command = "xwininfo -root -children 2>/dev/null | grep -F ' \"" + title + "\": ' | awk '{ print $1 }'";
    FILE* found = popen(command.c_str(), "r");
    char id[64] = "";
    if (found) {
        if (!std::fgets(id, sizeof id, found))
            id[0] = 0;
        pclose(found);
    }
    std::string text = id;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bool WindowShown(const std::string& title)
{
    return !WindowWithTitle(title).empty();
}

// True once the condition holds, within the seconds given.
bool Within(double seconds, const std::function<bool()>& condition)
{
    const double end = plat::AppClockSeconds() + seconds;
    while (!condition()) {
        if (plat::AppClockSeconds() > end)
            return false;
        plat::AppSleep(0.05);
    }
    return true;
}

// The standard box, shown for real (a child process of SDL's), goes at once when a signal
// asks for the end, and once that is asked no box is shown at all.
TEST_F(AppLoop, TheErrorBoxGoesWhenASignalAsksForTheEnd)
{
    const std::string title = "Quorvel box " + std::to_string(getpid());
    plat::AppSetTitle(title);
    bool boxSeen = false;
    double sent = 0;
    std::atomic<bool> back = false;
    // Sends the signal even when no box comes, and closes a box that stays as a player
    // would: the call below must not wait for ever.
    std::thread signaller([&] {
        boxSeen = Within(20, [&] { return WindowShown(title); });
        sent = plat::AppClockSeconds();
        kill(getpid(), SIGTERM);
        if (!Within(3, [&] { return back.load(); }))
            std::system(("xdotool key --window " + WindowWithTitle(title) + " Return").c_str());
    });
    plat::AppShowException("shown until the end is asked for");
    const double returned = plat::AppClockSeconds();
    back = true;
    signaller.join();
    EXPECT_TRUE(boxSeen);
    EXPECT_LT(returned - sent, 1.0);
    EXPECT_TRUE(plat::AppTerminated());
    EXPECT_TRUE(Within(1, [&] { return !WindowShown(title); })) << "the box is still on screen";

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
    close.window.windowID = SDL_GetWindowID(main->window);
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
