// The game window's middle button, wheel, tab and grave keys, sent as the mouse and the
// keyboard send them, run the commands bound to them.
#include <cstdint>
#include <functional>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "test_support.h"
#include "window_fixture.h"

namespace {

using BindingsTest = WindowTest;

void SendMouse(DWORD flags, int wheel = 0)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = static_cast<DWORD>(wheel);
    SendInput(1, &input, sizeof input);
}

PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

// A held action bound to them goes on at the press and off at the release; a wheel notch
// does both at once, so that the step sees a tap.
TEST_F(BindingsTest, MiddleButtonWheelTabAndGraveKeysBindAndFire)
{
    ResetGameState();
    InitKeyTable();
    PlayerCount = 1;
    TfrmMain game;
    plat::FormShow(game.window);
    ASSERT_TRUE(PumpUntil([&] { return plat::FormFocused(game.window); }));
    SetCursorPos(400, 300);
    ExecuteCommandLine("bind middlemouse +forward; bind tab +back; bind grave +moveleft; "
                       "bind mwheelup +forward; bind mwheeldown +back",
                       true);

    const struct {
        const char* name;
        std::function<void(bool up)> send;
        std::function<bool()> held;
    } keys[] = {
        {"middlemouse", [](bool up) { SendMouse(up ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_MIDDLEDOWN); },
         [] { return Local().moveForward; }},
        {"tab", [](bool up) { SendKey(VK_TAB, up); }, [] { return Local().moveBack; }},
        {"grave", [](bool up) { SendKey(VK_OEM_3, up); }, [] { return Local().moveLeft; }},
    };
    for (const auto& key : keys) {
        key.send(false);
        EXPECT_TRUE(PumpUntil(key.held)) << key.name;
        key.send(true);
        EXPECT_TRUE(PumpUntil([&] { return !key.held(); })) << key.name;
    }

    const struct {
        const char* name;
        int delta;
        LocalButton button;
    } wheel[] = {{"mwheelup", WHEEL_DELTA, ButtonMoveForward}, {"mwheeldown", -WHEEL_DELTA, ButtonMoveBack}};
    for (const auto& notch : wheel) {
        TakeStepInput();
        SendMouse(MOUSEEVENTF_WHEEL, notch.delta);
        uint8_t tapped = 0;
        EXPECT_TRUE(PumpUntil([&] { return ((tapped |= TakeStepInput().tapped) & notch.button) != 0; })) << notch.name;
        EXPECT_FALSE(Local().moveForward || Local().moveBack) << notch.name << " is released at once";
    }
}

}  // namespace
