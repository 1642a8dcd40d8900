// Keys and mouse buttons of the real windows after the real start-up, sent as X events by
// xdotool: held actions, commands that act only on press, the middle button, the wheel, tab
// and the grave key, keys that reach the console instead of the game, keys held when the
// keyboard goes elsewhere, a line typed in the console, Escape and F1.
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
#include "x_input.h"

namespace {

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

// Opens the console with the grave key and types a line there, then Enter.
bool TypeLineInConsole(const std::string& line)
{
    Xdotool("key grave");
    if (!ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }))
        return false;
    Xdotool("type '" + line + "'");
    Xdotool("key Return");
    return true;
}

// The cases share the test program's config folder, which the game writes when it ends:
// the bindings that would change what the default keys do there are put back first.
struct DefaultBindingsAtTheEnd {
    DefaultBindingsAtTheEnd() = default;
    DefaultBindingsAtTheEnd(const DefaultBindingsAtTheEnd&) = delete;
    DefaultBindingsAtTheEnd& operator=(const DefaultBindingsAtTheEnd&) = delete;
    ~DefaultBindingsAtTheEnd() { InitKeyTable(); }
};

PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

// True once the game window has handled everything sent to it before: up, pressed and
// released after it, reaches the window behind all of that. For checks that something
// did not happen.
bool GameHandledWhatWasSent(HeldInput& input)
{
    input.KeyDown("Up");
    const bool pressed = ProcessEventsUntil([] { return Local().moveForward; });
    input.KeyUp("Up");
    return pressed && ProcessEventsUntil([] { return !Local().moveForward; });
}

// The same for the console: a character typed after it shows at the end of the line.
bool ConsoleHandledWhatWasSent()
{
    const std::string typed = EditLine;
    Xdotool("key x");
    const bool shown = ProcessEventsUntil([&] { return EditLine == typed + "x"; });
    Xdotool("key BackSpace");
    return shown && ProcessEventsUntil([&] { return EditLine == typed; });
}

TEST(Dispatch, HeldUpArrowMovesForwardUntilReleased)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        HeldInput input;
        input.KeyDown("Up");
        EXPECT_TRUE(ProcessEventsUntil([] { return Local().moveForward; }));
        input.KeyUp("Up");
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveForward; }));
    });
}

// The release runs nothing. The display's key repeat, which would bring a new press while
// the key is held, is off here; the next test holds the key with it on.
TEST(Dispatch, JumpActsOnPressOnly)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        const NoAutoRepeat noRepeat;
        HeldInput input;
        Local().onGround = true;
        input.KeyDown("space");
        ASSERT_TRUE(ProcessEventsUntil([] { return !Local().onGround; }));
        EXPECT_EQ(Local().velZ, 10.0f);
        Local().onGround = true;
        Local().velZ = 0;
        input.KeyUp("space");
        ASSERT_TRUE(GameHandledWhatWasSent(input));
        EXPECT_TRUE(Local().onGround);
        EXPECT_EQ(Local().velZ, 0.0f);
    });
}

// A key held on a real keyboard repeats: each repeated press runs the command again.
TEST(Dispatch, HeldSpaceJumpsAgainAtTheKeyRepeat)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        HeldInput input;
        Local().onGround = true;
        input.KeyDown("space");
        ASSERT_TRUE(ProcessEventsUntil([] { return !Local().onGround; }));
        Local().onGround = true;
        Local().velZ = 0;
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().onGround; })) << "no repeated press while held";
        EXPECT_EQ(Local().velZ, 10.0f);
    });
}

TEST(Dispatch, LeftButtonFiresWhileHeldAndTheMiddleButtonDoesNothing)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        HeldInput input;
        const std::vector<std::string> console = BufferLines();
        Local().onGround = true;
        Xdotool("click 2");
        ASSERT_TRUE(GameHandledWhatWasSent(input));
        EXPECT_FALSE(Local().attack);
        EXPECT_TRUE(Local().onGround);  // neither button's binding ran
        EXPECT_EQ(BufferLines(), console);

        input.ButtonDown(1);
        EXPECT_TRUE(ProcessEventsUntil([] { return Local().attack; }));
        input.ButtonUp(1);
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().attack; }));
    });
}

// A held action bound to them goes on at the press and off at the release; a wheel notch
// does both at once, so that the step sees a tap.
TEST(Dispatch, MiddleButtonWheelTabAndGraveKeysBindAndFire)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        const DefaultBindingsAtTheEnd defaults;
        ExecuteCommandLine("bind middlemouse +forward; bind tab +back; bind grave +moveleft; "
                           "bind mwheelup +forward; bind mwheeldown +back",
                           true);
        HeldInput input;
        const struct {
            const char* name;
            std::function<void()> press, release;
            std::function<bool()> held;
        } keys[] = {
            {"middlemouse", [&] { input.ButtonDown(2); }, [&] { input.ButtonUp(2); }, [] { return Local().moveForward; }},
            {"tab", [&] { input.KeyDown("Tab"); }, [&] { input.KeyUp("Tab"); }, [] { return Local().moveBack; }},
            {"grave", [&] { input.KeyDown("grave"); }, [&] { input.KeyUp("grave"); }, [] { return Local().moveLeft; }},
        };
        for (const auto& key : keys) {
            key.press();
            EXPECT_TRUE(ProcessEventsUntil(key.held)) << key.name;
            key.release();
            EXPECT_TRUE(ProcessEventsUntil([&] { return !key.held(); })) << key.name;
        }
        EXPECT_FALSE(frmCon->Visible()) << "grave runs its new binding, not the console";

        const struct {
            const char* name;
            const char* click;
            LocalButton button;
        } wheel[] = {{"mwheelup", "click 4", ButtonMoveForward}, {"mwheeldown", "click 5", ButtonMoveBack}};
        for (const auto& notch : wheel) {
            TakeStepInput();
            Xdotool(notch.click);
            uint8_t tapped = 0;
            EXPECT_TRUE(ProcessEventsUntil([&] { return ((tapped |= TakeStepInput().tapped) & notch.button) != 0; }))
                << notch.name;
            EXPECT_FALSE(Local().moveForward || Local().moveBack) << notch.name << " is released at once";
        }
    });
}

// In the console the grave accent puts the console away, except within quotes.
TEST(Dispatch, GraveKeyIsBoundFromTheConsoleByItsCharacterInQuotes)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        const DefaultBindingsAtTheEnd defaults;
        ASSERT_TRUE(TypeLineInConsole("bind \"`\" +back"));
        ASSERT_TRUE(ProcessEventsUntil([] { return BindingTable[192].command == "+back  "; })) << EditLine;
        EXPECT_TRUE(frmCon->Visible());

        Xdotool("key Escape");
        ASSERT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }));
        HeldInput input;
        input.KeyDown("grave");
        EXPECT_TRUE(ProcessEventsUntil([] { return Local().moveBack; }));
        input.KeyUp("grave");
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveBack; }));
    });
}

// The console takes the keyboard while up is held: the game lets go of up at once, and
// the release, which goes to the console, runs nothing more.
TEST(Dispatch, OpeningTheConsoleLetsGoOfTheKeysTheGameHolds)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        HeldInput input;
        input.KeyDown("Up");
        ASSERT_TRUE(ProcessEventsUntil([] { return Local().moveForward; }));
        Xdotool("key grave");
        ASSERT_TRUE(ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }));
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveForward; })) << "up was not let go";
        input.KeyUp("Up");
        ASSERT_TRUE(ConsoleHandledWhatWasSent());
        EXPECT_EQ(EditLine, "");

        Xdotool("key Escape");  // in the console: hides it, the game goes on
        ASSERT_TRUE(ProcessEventsUntil([&] { return !frmCon->Visible() && plat::FormFocused(form->window); }));
        EXPECT_FALSE(plat::AppTerminated());
        EXPECT_TRUE(GameHandledWhatWasSent(input));
    });
}

// Alt+Tab while walking and firing: the game hears no release, so it lets go of both when
// the keyboard leaves. Let go of in the other program, the keys act again at their next
// press, in the game and in the console alike.
TEST(Dispatch, KeysHeldWhenAnotherProgramTakesTheKeyboardAreLetGoAndActAtTheirNextPress)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        OtherProgramWindow other;
        HeldInput input;
        input.KeyDown("Up");
        input.KeyDown("x");
        input.ButtonDown(1);
        ASSERT_TRUE(ProcessEventsUntil([] { return Local().moveForward && Local().attack; }));
        other.TakeKeyboard();
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveForward && !Local().attack; }))
            << "held keys were not let go: forward " << Local().moveForward << ", attack " << Local().attack;
        input.KeyUp("Up");
        input.KeyUp("x");
        input.ButtonUp(1);

        plat::FormShow(form->window);
        ASSERT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }));
        EXPECT_TRUE(GameHandledWhatWasSent(input)) << "the next press of up was swallowed";
        frmCon->Show();
        ASSERT_TRUE(ProcessEventsUntil([] { return plat::FormFocused(frmCon->window); }));
        EXPECT_TRUE(ConsoleHandledWhatWasSent()) << "the next press of x was swallowed";
    });
}

// The console hides when another program takes the keyboard; a key it held and that came
// up over there acts in the game at its next press.
TEST(Dispatch, AKeyHeldInTheConsoleWhenAnotherProgramTakesTheKeyboardActsInTheGameAtItsNextPress)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        OtherProgramWindow other;
        frmCon->Show();
        ASSERT_TRUE(ProcessEventsUntil([] { return plat::FormFocused(frmCon->window); }));
        HeldInput input;
        input.KeyDown("Up");
        ASSERT_TRUE(ProcessEventsUntil([] { return KeyHeldBy(38, KeyOwner::Console); }));
        other.TakeKeyboard();
        ASSERT_TRUE(ProcessEventsUntil([] { return !frmCon->Visible(); }));
        input.KeyUp("Up");

        plat::FormShow(form->window);
        ASSERT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }));
        EXPECT_TRUE(GameHandledWhatWasSent(input)) << "the next press of up was swallowed";
    });
}

// A manager whose focus follows the pointer (twm) sees the pointer, which the game holds
// hidden far from the console, come to it when the console opens.
TEST(Dispatch, ConsoleOpenedWhileTheGameHoldsThePointerFarFromItGetsWhatIsTyped)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("mousemove_relative -- 1000 1000");
        ASSERT_TRUE(ProcessEventsUntil([] {
            int x = 0, y = 0;
            plat::GetCursorPos(x, y);
            return x > MouseAnchorX && y > MouseAnchorY;
        }));
        bool done = true;
        form->AppIdle(done);  // a frame turns by the motion and puts the cursor back
        Xdotool("key grave");
        ASSERT_TRUE(ProcessEventsUntil([] { return frmCon->Visible() && plat::FormFocused(frmCon->window); }));
        EXPECT_TRUE(ConsoleHandledWhatWasSent()) << "the console lost the keyboard";
        EXPECT_TRUE(frmCon->Visible());
    });
}

TEST(Dispatch, EscapeInTheGameEndsTheProgram)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        Xdotool("key Escape");
        EXPECT_TRUE(ProcessEventsUntil([] { return plat::AppTerminated(); }, 10));
    });
}

TEST(Dispatch, F1ShowsTheHelpInTheConsole)
{
    REQUIRE_DISPLAY();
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
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        ASSERT_TRUE(TypeLineInConsole("bind f2 sensitivity 3;bogus"));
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
