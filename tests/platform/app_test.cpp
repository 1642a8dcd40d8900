// The application object: start without a display, the idle-driven loop, termination,
// the exception display, the executable's path, the clock.
#include <SDL2/SDL.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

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
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(plat::AppInitialize(error)) << error;  // a new run: not terminated
        ASSERT_FALSE(plat::AppTerminated());
        c.request();
        EXPECT_TRUE(PumpUntil(plat::AppTerminated)) << c.name;
    }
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
