// The frame loop after the real start-up, driven by keys and buttons that xdotool sends
// through the X server: the match waits for the start-up console, keys that went down in
// the console stay there, and the console takes a flood of typed or pasted text while the
// game goes on drawing.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"
#include "game_process.h"
#include "test_support.h"
#include "testing.h"
#include "x_input.h"

extern char** environ;

namespace {

// Presses of one key that reach the game's event queue while the object lives, the
// display's automatic repeats among them.
class KeyPresses {
public:
    explicit KeyPresses(SDL_Scancode key) : key_(key) { SDL_AddEventWatch(Count, this); }
    ~KeyPresses() { SDL_DelEventWatch(Count, this); }
    KeyPresses(const KeyPresses&) = delete;
    KeyPresses& operator=(const KeyPresses&) = delete;
    int repeats = 0;

private:
    static int Count(void* self, SDL_Event* event)
    {
        auto& presses = *static_cast<KeyPresses*>(self);
        if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == presses.key_ && event->key.repeat)
            ++presses.repeats;
        return 0;
    }
    const SDL_Scancode key_;
};

// Long enough held that the display repeats the key: a test of held keys that saw no
// repeat did not test them.
constexpr int HeldRepeats = 2;

// Seconds a test waits for what must come; a starved machine can take that long.
constexpr double Patience = 60;

// The game as the program entry leaves it: the start-up console in front with the keyboard.
std::unique_ptr<TfrmMain> StartGame()
{
    auto form = StartUpGame();
    if (!form)
        return nullptr;
    form->Show();
    EXPECT_TRUE(ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }))
        << "the start-up console never got the keyboard";
    return form;
}

// Frames as the message loop runs them, until done() holds or the seconds are up; each
// frame also calls watch(). Returns done().
bool FramesUntil(TfrmMain& form, const std::function<bool()>& done, double seconds,
                 const std::function<void()>& watch = [] {})
{
    const double end = plat::AppClockSeconds() + seconds;
    bool idle = false;
    while (!done() && plat::AppClockSeconds() < end && !plat::AppTerminated()) {
        plat::AppProcessEvents();
        form.AppIdle(idle);
        watch();
    }
    return done();
}

void FramesFor(TfrmMain& form, double seconds, const std::function<void()>& watch = [] {})
{
    FramesUntil(form, [] { return false; }, seconds, watch);
}

// Steps the frame loop has taken since the counter began, read frame by frame. The step
// clock's own count starts afresh after a stall (a frame longer than MaxStepsPerFrame
// steps, which then takes that many), as every frame of a starved machine may be.
class StepsTaken {
public:
    explicit StepsTaken(const TfrmMain& form)
        : form_(form), running_(form.StepClock.running), origin_(form.StepClock.origin), counted_(form.StepClock.steps)
    {
    }
    int64_t operator()()
    {
        const StepClock_t& clock = form_.StepClock;
        if (clock.origin != origin_) {
            taken_ += running_ ? MaxStepsPerFrame : 0;  // a stall, not the match's start
            origin_ = clock.origin;
            counted_ = 0;
        }
        running_ = clock.running;
        taken_ += clock.steps - counted_;
        counted_ = clock.steps;
        return taken_;
    }

private:
    const TfrmMain& form_;
    bool running_;
    double origin_;
    int64_t counted_;
    int64_t taken_ = 0;
};

// The match goes on: steps keep coming.
bool MatchRuns(TfrmMain& form)
{
    StepsTaken taken(form);
    return FramesUntil(form, [&] { return taken() > 20; }, Patience);
}

bool ConsoleHasKeyboard()
{
    return frmCon->Visible() && plat::FormFocused(frmCon->window);
}

PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

struct Position {
    float x, y, z;
};

std::vector<Position> BotPositions()
{
    std::vector<Position> positions;
    for (int p = 1; p < PlayerCount; ++p)
        positions.push_back({Players[p].x, Players[p].y, Players[p].z});
    return positions;
}

bool SamePositions(const std::vector<Position>& a, const std::vector<Position>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return a.size() == b.size();
}

// Counts the console's appearances and disappearances frame by frame.
struct ConsoleWatch {
    bool shown = true;
    int shows = 0, hides = 0;
    void operator()()
    {
        const bool now = frmCon->Visible();
        shows += now && !shown;
        hides += !now && shown;
        shown = now;
    }
};

TEST(FairStart, NoStepUntilTheStartUpConsoleIsPutAwayThenTheMatchRunsBesideIt)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        ASSERT_GT(PlayerCount, 1) << "the build's roster has bots";
        const std::vector<Position> bots = BotPositions();
        const float feedLeft = KillFeed.timeLeft[0];
        FramesFor(*form, 5.0);
        EXPECT_FALSE(form->StepClock.running);
        EXPECT_TRUE(SamePositions(BotPositions(), bots)) << "a bot moved behind the start-up console";
        EXPECT_EQ(KillFeed.timeLeft[0], feedLeft) << "the kill feed's clock ran";

        Xdotool("key grave");
        EXPECT_TRUE(FramesUntil(*form, [&] { return !SamePositions(BotPositions(), bots); }, Patience));
        EXPECT_LT(KillFeed.timeLeft[0], feedLeft);

        // Opened again, the console is a window beside the running match.
        ExecuteCommandLine("console", false);
        ASSERT_TRUE(FramesUntil(*form, ConsoleHasKeyboard, Patience));
        EXPECT_TRUE(MatchRuns(*form));
    });
}

// Escape hides the console when it comes up; held, its repeats go to the console, never
// to the game window's own Escape ("exit").
TEST(ConsoleKeys, HeldEscapeHidesTheConsoleOnceAndTheGameRunsOn)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        ConsoleWatch watch;
        {
            const KeyPresses escape(SDL_SCANCODE_ESCAPE);
            HeldInput keys;
            keys.KeyDown("Escape");
            EXPECT_TRUE(FramesUntil(*form, [&] { return escape.repeats >= HeldRepeats; }, Patience, std::ref(watch)))
                << escape.repeats << " repeats of the held Escape";
            EXPECT_TRUE(KeyHeldBy(27, KeyOwner::Console));
        }
        FramesUntil(*form, [] { return KeyOwners[27] == KeyOwner::None; }, Patience, std::ref(watch));
        EXPECT_FALSE(plat::AppTerminated());
        EXPECT_EQ(watch.hides, 1);
        EXPECT_EQ(watch.shows, 0);
        EXPECT_EQ(KeyOwners[27], KeyOwner::None) << "the release came";
        EXPECT_TRUE(MatchRuns(*form));
    });
}

TEST(ConsoleKeys, HeldGraveOpensTheConsoleOnceAndAGraveHeldInItHidesItOnce)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("key grave");
        ASSERT_TRUE(FramesUntil(*form, [&] { return plat::FormFocused(form->window); }, Patience));

        for (bool fromTheGame : {true, false}) {
            ConsoleWatch watch;
            watch.shown = frmCon->Visible();
            {
                const KeyPresses grave(SDL_SCANCODE_GRAVE);
                HeldInput keys;
                keys.KeyDown("grave");
                EXPECT_TRUE(FramesUntil(*form, [&] { return grave.repeats >= HeldRepeats; }, Patience, std::ref(watch)))
                    << grave.repeats << " repeats of the held grave accent, held from the game: " << fromTheGame;
            }
            FramesUntil(*form, [] { return KeyOwners[192] == KeyOwner::None; }, Patience, std::ref(watch));  // the grave accent
            EXPECT_EQ(KeyOwners[192], KeyOwner::None) << "the release came";
            EXPECT_EQ(watch.shows, fromTheGame ? 1 : 0) << "held from the game: " << fromTheGame;
            EXPECT_EQ(watch.hides, fromTheGame ? 0 : 1) << "held from the game: " << fromTheGame;
            EXPECT_EQ(frmCon->Visible(), fromTheGame);
        }
    });
}

TEST(ConsoleKeys, KeyPressedInTheConsoleActsNeitherHeldNorReleasedInTheGame)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        HeldInput keys;
        keys.KeyDown("Up");
        FramesFor(*form, 0.2);
        Xdotool("key Escape");
        ASSERT_TRUE(FramesUntil(*form, [&] { return plat::FormFocused(form->window); }, Patience));
        bool walked = false;
        FramesFor(*form, 1.0, [&] { walked = walked || Local().moveForward; });
        EXPECT_FALSE(walked) << "the repeats of a console key moved the player";

        // Walking set by other means stays: the release runs no "-forward".
        Local().moveForward = true;
        keys.KeyUp("Up");
        FramesUntil(*form, [] { return KeyOwners[38] == KeyOwner::None; }, 2);
        FramesFor(*form, 0.2);
        EXPECT_TRUE(Local().moveForward);
    });
}

TEST(ConsoleKeys, ClickOnTheGameWindowPutsTheConsoleAwayAndFiresNothing)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        FramesFor(*form, 0.2);
        // Beside the console, on the game window; no frame puts the pointer back meanwhile.
        Xdotool("mousemove 600 500 click 1");
        ASSERT_TRUE(ProcessEventsUntil([] { return !frmCon->Visible(); }));
        bool fired = false;
        FramesFor(*form, 0.5, [&] {
            for (int r = 0; r < RocketCount; ++r)
                fired = fired || Rockets[r].owner == LocalPlayer;
            fired = fired || Local().attack;
        });
        EXPECT_FALSE(fired);
        EXPECT_EQ(KeyOwners[0], KeyOwner::None);
    });
}

// xdotool types a file's text as fast as the X server takes it, while the frames go on.
TEST(ConsoleInput, HundredThousandTypedCharactersArriveWhileTheGameDraws)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        std::string text;
        for (size_t i = 0; i < EditLineLimit; ++i)
            text += static_cast<char>('a' + i % 26);
        const std::string file = testing::TempDir() + "typed.txt";
        std::ofstream(file) << text;
        const char* argv[] = {"xdotool", "type", "--delay", "0", "--file", file.c_str(), nullptr};
        pid_t typist = 0;
        ASSERT_EQ(posix_spawnp(&typist, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // Frames drawn while the text was part-way in: a redraw for every key that took
        // longer than the keys came would draw none until the typing ended.
        int framesWhileArriving = 0;
        int status = -1;
        FramesUntil(*form, [&] { return waitpid(typist, &status, WNOHANG) == typist; }, 20 * Patience, [&] {
            framesWhileArriving += !EditLine.empty() && EditLine.size() < text.size();
        });
        if (status == -1) {
            kill(typist, SIGKILL);
            waitpid(typist, nullptr, 0);
        }
        EXPECT_EQ(status, 0) << "xdotool ended in time";
        EXPECT_TRUE(FramesUntil(*form, [&] { return EditLine.size() >= text.size(); }, Patience));
        EXPECT_TRUE(EditLine == text) << EditLine.size() << " of " << text.size() << " characters arrived";
        EXPECT_GE(framesWhileArriving, 20) << "frames drawn while the typed text arrived";
    });
}

TEST(ConsoleInput, ControlVAndShiftInsertPasteTheClipboardsFirstLine)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        plat::SetClipboardText("fov 60\nsecond line");
        EditLine = "x";
        Xdotool("key ctrl+v");
        EXPECT_TRUE(FramesUntil(*form, [] { return EditLine == "xfov 60"; }, Patience)) << EditLine;
        Xdotool("key shift+Insert");
        EXPECT_TRUE(FramesUntil(*form, [] { return EditLine == "xfov 60fov 60"; }, Patience)) << EditLine;
        Xdotool("key v Insert");
        EXPECT_TRUE(FramesUntil(*form, [] { return EditLine == "xfov 60fov 60v"; }, Patience)) << EditLine;
    });
}

// A demo in the running game: recorded from the match's first step when typed before it
// starts, played back in the game window with the player's own game put aside, ended by a
// held Escape without leaving the game; leaving the game ends a recording with its file whole.
bool ConsoleHas(const std::string& text)
{
    std::string shown;
    for (int32_t i = 0; i < ConsoleBuffer.count; ++i)
        shown += ConsoleBuffer.lines[i];
    return shown.find(text) != std::string::npos;
}

TEST(Demos, RecordedFromTheFirstStepPlayedBackEndedByEscapeAndByLeaving)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        ExecuteCommandLine("record first", true);
        EXPECT_TRUE(ConsoleHas("Recording demo first"));
        const uint32_t atStart = SimulationChecksum();
        Xdotool("key grave");
        StepsTaken taken(*form);
        ASSERT_TRUE(FramesUntil(*form, [&] { return taken() >= 300; }, Patience));
        ExecuteCommandLine("stop", true);
        DemoFile_t demo;
        ASSERT_TRUE(ReadDemoFile(DemoPath("first"), demo).Ok());
        EXPECT_GE(demo.steps, 300u);
        const DemoState_t own = TakeDemoState();
        ApplyDemoState(demo.start);
        EXPECT_EQ(SimulationChecksum(), atStart) << "the demo starts where the match started";
        ApplyDemoState(own);

        ExecuteCommandLine("name Owner", true);
        ExecuteCommandLine("playdemo first", true);
        ASSERT_TRUE(DemoPlaying());
        EXPECT_EQ(PlayerNames[LocalPlayer], demo.start.names[LocalPlayer]);
        FramesFor(*form, 0.3);
        EXPECT_TRUE(DemoPlaying());
        {
            const KeyPresses escape(SDL_SCANCODE_ESCAPE);
            HeldInput keys;
            keys.KeyDown("Escape");
            EXPECT_TRUE(FramesUntil(*form, [] { return !DemoPlaying(); }, Patience));
            EXPECT_TRUE(FramesUntil(*form, [&] { return escape.repeats >= HeldRepeats; }, Patience))
                << escape.repeats << " repeats of the held Escape";
        }
        FramesUntil(*form, [] { return KeyOwners[27] == KeyOwner::None; }, Patience);
        EXPECT_FALSE(plat::AppTerminated()) << "held Escape ended the demo, not the game";
        EXPECT_FALSE(ConsoleHas("no longer matches"));
        EXPECT_EQ(PlayerNames[LocalPlayer], "Owner");
        EXPECT_TRUE(MatchRuns(*form));

        ExecuteCommandLine("record last", true);
        FramesFor(*form, 0.3);
        ExecuteCommandLine("exit", true);
        form->FormDestroy();
        EXPECT_TRUE(ReadDemoFile(DemoPath("last"), demo).Ok());
        std::filesystem::remove_all(TestConfigFolder() + "/demos");
    });
}

}  // namespace
