// The console as a window: what its image shows after a redraw, and when it goes away
// and gives the keyboard back to the game window, and which keys bring it up during a demo.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "demo_match.h"
#include "forms.h"
#include "game_process.h"
#include "test_support.h"
#include "testing.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Black = 0x000000;

// Pixels of a text row of the console's image: how many are white, and whether every
// other one is black.
struct RowInk {
    int white = 0;
    bool restBlack = true;
};

RowInk InkOfRow(const plat::Form* form, int row)
{
    const int width = ConsoleColumns * plat::CanvasTextWidth("A");
    const int height = plat::CanvasTextHeight("A");
    RowInk ink;
    for (int y = row * height; y < (row + 1) * height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = plat::CanvasPixel(form, x, y);
            ink.white += pixel == White;
            ink.restBlack = ink.restBlack && (pixel == White || pixel == Black);
        }
    return ink;
}

TEST(ConsoleWindow, ShowsTheLinesWithThePromptBelowThem)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        ResetGameState();
        frmCon = new TfrmCon;
        frmCon->Show();
        EditLine = "fov 60";
        frmCon->Refresh();
        // The banner's five rows, the prompt, then nothing.
        for (int row = 0; row < 6; ++row)
            EXPECT_GT(InkOfRow(frmCon->window, row).white, 0) << "row " << row;
        for (int row = 6; row < ConsoleRows; ++row)
            EXPECT_EQ(InkOfRow(frmCon->window, row).white, 0) << "row " << row;
        for (int row = 0; row < ConsoleRows; ++row)
            EXPECT_TRUE(InkOfRow(frmCon->window, row).restBlack) << "row " << row;
        // "NEW>fov 60_" is wider in ink than "NEW>_" on the same row.
        const int typedInk = InkOfRow(frmCon->window, 5).white;
        EditLine.clear();
        frmCon->Refresh();
        EXPECT_LT(InkOfRow(frmCon->window, 5).white, typedInk);

        // A full buffer: the oldest line goes, the prompt takes the last row while drawn.
        ConsoleBuffer.count = 0;
        for (int i = 0; i < ConsoleRows; ++i)
            ConsolePrint("line " + std::to_string(i), false);
        frmCon->Refresh();
        EXPECT_EQ(ConsoleBuffer.count, ConsoleRows - 1);
        EXPECT_GT(InkOfRow(frmCon->window, ConsoleRows - 1).white, 0);
        delete frmCon;
        frmCon = nullptr;
    });
}

TEST(ConsoleWindow, HidesOnItsKeysAndOnDeactivationAndGivesTheKeyboardBack)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        ResetGameState();
        TfrmMain game;
        plat::FormShow(game.window);
        frmCon = new TfrmCon;
        struct Case { const char* what; std::function<void()> act; };
        const Case cases[] = {
            {"Escape, once it comes up", [] { frmCon->FormKeyDown(27); frmCon->FormKeyUp(27); }},
            {"tilde", [] { frmCon->FormKeyPress('~'); }},
            {"grave accent", [] { frmCon->FormKeyPress(0x60); }},
            {"capital yo", [] { frmCon->FormKeyPress(0xA8); }},
            {"small yo", [] { frmCon->FormKeyPress(0xB8); }},
            // As a window manager does when the player clicks the game window.
            {"deactivation", [&game] { plat::FormShow(game.window); }},
        };
        for (const Case& c : cases) {
            EditLine = "kept";
            frmCon->Show();
            ASSERT_TRUE(ProcessEventsUntil([] { return plat::FormFocused(frmCon->window); })) << c.what;
            c.act();
            EXPECT_TRUE(ProcessEventsUntil([] { return !frmCon->Visible(); })) << c.what;
            EXPECT_TRUE(ProcessEventsUntil([&game] { return plat::FormFocused(game.window); })) << c.what;
            EXPECT_EQ(EditLine, "kept") << c.what;
        }
        delete frmCon;
        frmCon = nullptr;
    });
}

// While a demo plays, the game window's keys do nothing but bring up the console: any key
// bound to it, by default or with bind.
TEST(ConsoleWindow, EveryKeyBoundToItShowsItWhileADemoPlays)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        ResetGameState();
        InitKeyTable();
        StartDemoMatch(2);
        ScriptedMatch().Record("short", 1);
        TfrmMain game;
        plat::FormShow(game.window);
        frmCon = new TfrmCon;
        ExecuteCommandLine("bind f2 console; playdemo short", true);
        ASSERT_TRUE(DemoPlaying());
        constexpr int KeyGrave = 192, KeyF2 = 113;
        for (const int key : {KeyGrave, KeyF2}) {
            frmCon->Hide();
            ASSERT_TRUE(ProcessEventsUntil([] { return !frmCon->Visible(); }));
            game.FormKeyDown(key);
            game.FormKeyUp(key);
            EXPECT_TRUE(ProcessEventsUntil([] { return frmCon->Visible(); })) << BindingTable[key].name;
        }
        EndDemos();
        delete frmCon;
        frmCon = nullptr;
        std::filesystem::remove_all(TestConfigFolder() + "/demos");
    });
}

}  // namespace
