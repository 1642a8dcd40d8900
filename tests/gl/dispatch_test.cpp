// Keys and mouse buttons of the real windows after the real start-up, sent as X events by
// xdotool: held actions, commands that act only on press, the middle button, keys that
// reach the console instead of the game, a line typed in the console, Escape and F1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"
#include "game_process.h"
#include "test_support.h"

namespace {

// Handles what arrives for a while, for checks that something did not happen.
void PumpFor(double seconds)
{
    const double end = plat::AppClockSeconds() + seconds;
    while (plat::AppClockSeconds() < end) {
        plat::AppProcessEvents();
        plat::AppSleep(0.005);
    }
}

// xdotool with the given arguments, e.g. "keydown Up"; the X server queues what it sends.
void Xdotool(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<std::string> BufferLines()
{
    return {ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count};
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The game as the program entry leaves it after start-up, with the console hidden so
// that the main window has the keyboard, and the pointer over the main window.
std::unique_ptr<TfrmMain> StartGame()
{
    auto form = StartUpGame();
    if (!form)
        return nullptr;
    plat::FormShow(form->window);  // as the program entry does after start-up
    frmCon->Hide();
    EXPECT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }))
        << "the main window never got the keyboard";
    Xdotool("mousemove 400 300");
    return form;
}

PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

TEST(Dispatch, HeldUpArrowMovesForwardUntilReleased)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("keydown Up");
        EXPECT_TRUE(ProcessEventsUntil([] { return Local().moveForward; }));
        Xdotool("keyup Up");
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveForward; }));
    });
}

TEST(Dispatch, JumpActsOnPressOnly)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Local().onGround = true;
        Xdotool("keydown space");
        ASSERT_TRUE(ProcessEventsUntil([] { return !Local().onGround; }));
        EXPECT_EQ(Local().velZ, 10.0f);
        Local().onGround = true;
        Local().velZ = 0;
        Xdotool("keyup space");
        PumpFor(0.3);
        EXPECT_TRUE(Local().onGround);
        EXPECT_EQ(Local().velZ, 0.0f);
    });
}

TEST(Dispatch, LeftButtonFiresWhileHeldAndTheMiddleButtonDoesNothing)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        const std::vector<std::string> console = BufferLines();
        Local().onGround = true;
        Xdotool("click 2");
        PumpFor(0.3);
        EXPECT_FALSE(Local().attack);
        EXPECT_TRUE(Local().onGround);  // neither button's binding ran
        EXPECT_EQ(BufferLines(), console);

        Xdotool("mousedown 1");
        EXPECT_TRUE(ProcessEventsUntil([] { return Local().attack; }));
        Xdotool("mouseup 1");
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().attack; }));
    });
}

// The console takes the keyboard while up is held: the release goes to the console, so
// the player keeps walking until up is pressed and released again in the game window.
TEST(Dispatch, KeyReleasedInTheConsoleRunsNoReleaseCommand)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("keydown Up");
        ASSERT_TRUE(ProcessEventsUntil([] { return Local().moveForward; }));
        Xdotool("key grave");
        ASSERT_TRUE(ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }));
        Xdotool("keyup Up");
        PumpFor(0.3);
        EXPECT_TRUE(Local().moveForward);

        Xdotool("key Escape");  // in the console: hides it, the game goes on
        ASSERT_TRUE(ProcessEventsUntil([&] { return !frmCon->Visible() && plat::FormFocused(form->window); }));
        EXPECT_FALSE(plat::AppTerminated());
        Xdotool("keydown Up");
        Xdotool("keyup Up");
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveForward; }));
    });
}

TEST(Dispatch, EscapeInTheGameEndsTheProgram)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("key Escape");
        EXPECT_TRUE(ProcessEventsUntil([] { return plat::AppTerminated(); }, 10));
    });
}

TEST(Dispatch, F1ShowsTheHelpInTheConsole)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("key F1");
        ASSERT_TRUE(ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }));
        const std::vector<std::string> lines = BufferLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), ConsoleSeparator);
        EXPECT_TRUE(Contains(lines, " Quorvel 3D commands:"));
        EXPECT_TRUE(Contains(lines, " End."));
    });
}

TEST(Dispatch, LineTypedInTheConsoleRunsOnEnterAndItsBindingFromTheKey)
{
    SKIP_WITHOUT_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("key grave");
        ASSERT_TRUE(ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }));
        Xdotool("type 'bind f2 sensitivity 3;bogus'");
        Xdotool("key Return");
        ASSERT_TRUE(ProcessEventsUntil([] { return Contains(BufferLines(), "Unknown command bogus"); }));
        EXPECT_EQ(BindingTable[113].command, "sensitivity 3 ");
        EXPECT_EQ(EditLine, "");

        Xdotool("key Escape");
        ASSERT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }));
        Xdotool("key F2");
        EXPECT_TRUE(ProcessEventsUntil([] { return GameSettings.sensitivity == 3.0f; }));
    });
}

}  // namespace
