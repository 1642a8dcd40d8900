// The real start-up, its failure path, the first frames and the shut-down under a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_dx.h"
#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"
#include "game_process.h"
#include "gl_surface.h"
#include "test_support.h"
#include "testing.h"

extern char** environ;

namespace {

// Presses key from outside, as the player would, whenever this process's window with the
// given title is shown and has the keyboard: the start-up console is up with the keyboard
// before the modal one, and a key that reaches it then only hides it until the modal loop
// shows it again. After each key it waits for the window to go; it goes on until
// StopHelper ends it.
pid_t PressKeyFromOutsideWhenShown(const std::string& title, const std::string& key)
{
    const std::string find = "xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " --name '^" +
                             title + "$' 2>/dev/null | head -1";
    const std::string script = "while :; do id=$(" + find + "); "
                               "if [ -n \"$id\" ] && [ \"$(xdotool getwindowfocus)\" = \"$id\" ]; then "
                               "xdotool key " + key + "; "
                               "for i in $(seq 50); do [ -z \"$(" + find + ")\" ] && break; sleep 0.1; done; "
                               "else sleep 0.1; fi; done";
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    // Not on this process's standard error: the parent reads that until every holder ends.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that its xdotool and sleep end with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t helper = 0;
    const int failed = posix_spawnp(&helper, "sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0);
    return failed == 0 ? helper : 0;
}

// The helper goes before the display is given up: no key of its may reach the next test.
void StopHelper(pid_t helper)
{
    if (helper <= 0)
        return;
    kill(-helper, SIGKILL);
    waitpid(helper, nullptr, 0);
}

std::vector<std::string> BufferLines()
{
    return {ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count};
}

// True when every line of wanted appears in lines, in this order.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    auto at = lines.begin();
    for (const std::string& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end())
            return false;
        ++at;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  |" + line + "|\n";
    return text;
}

TEST(Startup, PrintsItsStepsInOrderAndShutsDown)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        LinkDataBesideTestProgram();
        TfrmMain form;
        form.FormCreate();
        EXPECT_TRUE(Shown.empty()) << Shown.front();
        EXPECT_TRUE(form.StartedUp());
        EXPECT_FALSE(plat::AppTerminated());

        const std::vector<std::string> lines = BufferLines();
        const std::string sep = ConsoleSeparator;
        const std::vector<std::string> banner = {sep, "Quorvel 3D", CreditLine, HomeSiteLine, sep};
        ASSERT_GE(lines.size(), banner.size());
        EXPECT_TRUE(std::equal(banner.begin(), banner.end(), lines.begin())) << Joined(lines);
        const std::vector<std::string> steps = {
            "Initializatig DirectX...", "  Setting Full Screen Mode...", "  Initializating Input...",
            "  Initializating Sound...", "DirectX initializated successfully", sep,
            "Initializatig OpenGL...", "OpenGL initializated successfully", sep,
            "Software Initializating...", "  Initializating Software Input...", "  Generating Map...",
            "  Other Initializations...", "Software Initializated successfully", sep};
        ASSERT_TRUE(InOrder(lines, steps)) << Joined(lines);
        // The kit's block comes whole, right after the banner.
        EXPECT_TRUE(std::equal(steps.begin(), steps.begin() + 6, lines.begin() + banner.size())) << Joined(lines);
        EXPECT_EQ(lines.back(), sep);
        EXPECT_EQ(lines[lines.size() - 2], "Software Initializated successfully");

        EXPECT_EQ(DataDir, std::filesystem::path(plat::AppExecutablePath()).parent_path().string() + "/");
        EXPECT_GT(PlayerCount, 1) << "the roster's bots";
        EXPECT_EQ(LocalPlayer, 0);
        EXPECT_EQ(PlayerNames[0], "Player 1");
        for (int p = 0; p < PlayerCount; ++p) {
            const bool onSpawnPoint = std::any_of(SpawnPoints, SpawnPoints + SpawnPointCount, [p](const SpawnPoint& s) {
                return Players[p].x == s.x && Players[p].y == s.y;
            });
            EXPECT_TRUE(onSpawnPoint && Players[p].onGround) << "player " << p << " was not respawned";
        }
        ASSERT_TRUE(form.CursorPoint.has_value());

        // The console is shown in the top left corner, 60 columns by 32 rows.
        ASSERT_NE(frmCon, nullptr);
        EXPECT_TRUE(frmCon->Visible());
        int left = -1, top = -1, width = 0, height = 0;
        plat::FormGetPosition(frmCon->window, left, top);
        plat::FormGetClientSize(frmCon->window, width, height);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(width, 60 * plat::CanvasTextWidth("A"));
        EXPECT_EQ(height, 32 * plat::CanvasTextHeight("A"));

        form.FormDestroy();
        EXPECT_FALSE(form.CursorPoint.has_value());
        EXPECT_EQ(DxScreen, nullptr);
        EXPECT_EQ(DxInput, nullptr);
        EXPECT_EQ(DxSound, nullptr);
        EXPECT_EQ(FireSample, nullptr);
        EXPECT_EQ(ExplosionSample, nullptr);
        EXPECT_EQ(RenderContext, nullptr);
        EXPECT_EQ(WindowDC, nullptr);
    });
}

// Two runs of the real start-up in one config folder: what the first sets and its end
// writes, the second start has, and its console holds the very same start-up lines.
TEST(Startup, SettingsAndBindingsSurviveARestartWithTheSameStartUpLines)
{
    REQUIRE_DISPLAY();
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TestConfigFolder()) / "restart";
    // Not emptied here: the copy of this program that runs the second start runs this
    // body again up to there. The test program's config folder starts out empty.
    const fs::path firstLines = fs::path(TestConfigFolder()) / "restart-lines.txt";
    const auto startUp = [folder](TfrmMain& form) {
        setenv("QUORVEL_CONFIG_DIR", folder.string().c_str(), 1);
        OpenApplication();
        LinkDataBesideTestProgram();
        form.FormCreate();
        ASSERT_TRUE(form.StartedUp());
    };
    InOwnProcess([&] {
        TfrmMain form;
        startUp(form);
        std::ofstream(firstLines, std::ios::binary) << Joined(BufferLines());
        ExecuteCommandLine("fov 100; sensitivity 2; name Zed; bind f kill; bind e jump", true);
        form.FormDestroy();
    });
    ASSERT_TRUE(fs::exists(folder / "config.cfg"));
    InOwnProcess([&] {
        TfrmMain form;
        startUp(form);
        std::ifstream in(firstLines, std::ios::binary);
        const std::string without((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Joined(BufferLines()), without);
        EXPECT_EQ(GameSettings.fov, 100);
        EXPECT_EQ(GameSettings.sensitivity, 2.0f);
        EXPECT_EQ(PlayerNames[LocalPlayer], "Zed");
        EXPECT_EQ(BindingTable[FindKey("f")].command, "kill  ");
        EXPECT_EQ(BindingTable[FindKey("e")].command, "jump  ");
        form.FormDestroy();
    });
}

TEST(Startup, FailedGlSetUpShowsTheConsoleModallyThenEnds)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        LinkDataBesideTestProgram();
        plat::SimulateGlFault(plat::GlFault::CreateContext);
        const pid_t helper = PressKeyFromOutsideWhenShown("Quorvel 1.0 Console", "Escape");
        TfrmMain form;
        form.FormCreate();

        EXPECT_FALSE(form.StartedUp());
        EXPECT_TRUE(plat::AppTerminated());
        ASSERT_NE(frmCon, nullptr);
        EXPECT_FALSE(frmCon->Visible()) << "the modal console ends only when the key hides it";
        const std::vector<std::string> lines = BufferLines();
        // The steps up to the cursor still ran; nothing after the failure's end.
        EXPECT_TRUE(InOrder(lines, {"  Setting HRC...", "OpenGL Error: HRC = NULL", "Software Initializating...",
                                    "  Generating Map...", "  Other Initializations..."}))
            << Joined(lines);
        EXPECT_FALSE(InOrder(lines, {"Software Initializated successfully"})) << Joined(lines);
        EXPECT_TRUE(PlayerNames[0].empty());
        for (int p = 0; p < PlayerCount; ++p)
            EXPECT_FALSE(Players[p].onGround) << "player " << p << " was respawned";
        EXPECT_TRUE(Shown.empty());
        form.FormDestroy();
        EXPECT_EQ(RenderContext, nullptr);
        EXPECT_EQ(WindowDC, nullptr);
        StopHelper(helper);
    });
}

TEST(Startup, MainWindowIsPlacedBeforeTheSetUpsAndStaysWithoutTheMode)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        TfrmMain form;
        plat::FormShow(form.window);
        // Xvfb's one mode is its screen size, so 800 x 600 is not offered.
        InitDirectX(form.window);
        ASSERT_NE(DxScreen, nullptr);
        EXPECT_FALSE(DxScreen->FullScreen());
        plat::AppProcessEvents();
        int left = -1, top = -1, width = 0, height = 0;
        plat::FormGetPosition(form.window, left, top);
        plat::FormGetClientSize(form.window, width, height);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        EXPECT_TRUE(plat::FormVisible(form.window));
        ShutdownDirectX();
        EXPECT_EQ(DxScreen, nullptr);
    });
}

// The start-up console is put away first: until then no step runs.
TEST(Frame, MouseMotionTurnsTheLocalPlayerAndFramesArePaced)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        LinkDataBesideTestProgram();
        TfrmMain form;
        form.FormCreate();
        ASSERT_TRUE(form.StartedUp());
        form.Show();
        frmCon->Hide();
        // The message loop handles what showing the window brought before the first frame.
        ProcessEventsUntil([] { return false; }, 0.2);

        // The first frames: the mouse has not moved, the view stays as respawned.
        bool done = true;
        form.AppIdle(done);
        EXPECT_FALSE(done);
        ASSERT_TRUE(form.StepClock.running);
        EXPECT_EQ(Players[LocalPlayer].pitch, 0.0f);
        EXPECT_EQ(Players[LocalPlayer].yaw, 0.0f);

        plat::SetCursorPos(430, 290);
        const int64_t stepsBefore = form.StepClock.steps;
        ProcessEventsUntil([&] {
            form.AppIdle(done);
            return form.StepClock.steps > stepsBefore;
        });
        EXPECT_FLOAT_EQ(Players[LocalPlayer].yaw, 30 * 7.0f * 0.03f);
        EXPECT_FLOAT_EQ(Players[LocalPlayer].pitch, 10 * 7.0f * 0.03f);
        EXPECT_EQ(FrameTime, StepSeconds);
        EXPECT_GT(RealFrameTime, 0.0f);
        int x = 0, y = 0;
        plat::GetCursorPos(x, y);
        EXPECT_EQ(x, 400);
        EXPECT_EQ(y, 300);

        // Xvfb refuses to wait for a refresh, so the frames hold to their rate, and the
        // steps follow real time.
        ASSERT_FALSE(plat::SetSwapInterval(1)) << "this display waits for its refresh";
        // The step count is never ahead of real time, nor behind the last frame's reading of
        // it (a stall beyond the catch-up bound starts the count afresh; both still hold).
        const double start = plat::AppClockSeconds();
        double lastFrame = start;
        for (int i = 0; i < 10; ++i) {
            lastFrame = plat::AppClockSeconds();
            form.AppIdle(done);
        }
        const double end = plat::AppClockSeconds();
        EXPECT_GE(end - start, 9 / MaxFrameRate);
        const auto stepsBy = [&](double t) { return std::floor((t - form.StepClock.origin) * StepsPerSecond); };
        EXPECT_LE(static_cast<double>(form.StepClock.steps), stepsBy(end));
        EXPECT_GE(static_cast<double>(form.StepClock.steps), stepsBy(lastFrame));
        form.FormDestroy();
    });
}

// A demo played in the game puts the match aside; when it ends the match goes on from
// there with its clock started afresh: the next frame runs the steps of its own time, not
// a stall's worth for the time the demo took.
TEST(Frame, AfterADemoTheMatchGoesOnWithoutCatchingUp)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartUpGame();
        ASSERT_TRUE(form);
        form->Show();
        frmCon->Hide();
        bool done = false;
        const auto framesFor = [&](double seconds) {
            const double end = plat::AppClockSeconds() + seconds;
            while (plat::AppClockSeconds() < end)
                form->AppIdle(done);
        };
        ExecuteCommandLine("record aside", true);
        framesFor(1);
        ExecuteCommandLine("stop", true);
        const std::vector<std::string> said = BufferLines();
        ASSERT_FALSE(said.empty());
        ASSERT_EQ(said.back().rfind("Demo aside recorded: ", 0), 0u) << said.back();

        // The match's kill feed counts its steps: a line loses 0.01 s in each.
        KillFeed = KillFeed_t{};
        AddKillMessage("the match aside");
        ExecuteCommandLine("playdemo aside", true);
        ASSERT_TRUE(DemoPlaying());
        double lastFrame = plat::AppClockSeconds();
        const double deadline = lastFrame + 20;
        while (DemoPlaying() && plat::AppClockSeconds() < deadline) {
            lastFrame = plat::AppClockSeconds();
            form->AppIdle(done);
        }
        ASSERT_FALSE(DemoPlaying());
        ASSERT_EQ(KillFeed.count, 1);
        ASSERT_EQ(KillFeed.timeLeft[0], 8.0f) << "the match came back as it was";
        EXPECT_GE(form->StepClock.origin, lastFrame) << "the match's clock started afresh as the demo ended";
        EXPECT_EQ(form->StepClock.steps, 0);
        form->AppIdle(done);
        const double after = plat::AppClockSeconds();
        const long steps = std::lround((8.0f - KillFeed.timeLeft[0]) / StepSeconds);
        EXPECT_LE(steps, std::floor((after - lastFrame) * StepsPerSecond)) << "steps in the frame after the demo";
        form->FormDestroy();
    });
}

}  // namespace
