// The console's paste shortcuts over the Windows clipboard, with keys sent as the keyboard
// sends them.
#include <string>
#include <utility>
#include <vector>

#include "Zandor_con.h"
#include "test_support.h"
#include "testing.h"
#include "window_fixture.h"

namespace {

using ConsolePasteTest = WindowTest;

TEST_F(ConsolePasteTest, ControlVAndShiftInsertPasteTheClipboardsFirstLine)
{
    ResetGameState();
    TfrmCon console;
    plat::FormShow(console.window);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(console.window); }));
    plat::SetClipboardText("fov 60\r\nsecond line");
    EXPECT_EQ(plat::ClipboardText(), "fov 60\r\nsecond line");

    struct Case { std::vector<WORD> chord; std::string editLine; };
    const Case cases[] = {
        {{VK_CONTROL, 'V'}, "fov 60"},
        {{VK_SHIFT, VK_INSERT}, "fov 60fov 60"},
        {{'V'}, "fov 60fov 60v"},  // without Control, a plain v
    };
    for (const Case& c : cases) {
        for (WORD key : c.chord)
            SendKey(key, false);
        for (auto key = c.chord.rbegin(); key != c.chord.rend(); ++key)
            SendKey(*key, true);
        EXPECT_TRUE(PumpUntil([&] { return EditLine == c.editLine; })) << EditLine;
    }
}

}  // namespace
