// The game's windows after the real start-up, with keys and clicks sent as the keyboard and
// mouse send them: keys held when another window takes the keyboard, and a click on the
// game window that puts the console away.
#include <memory>
#include <utility>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "gl/game_process.h"
#include "window_fixture.h"

namespace {

PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

void SendButton(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// What a test pressed is let go however it ends.
class HeldInput {
public:
    HeldInput() = default;
    ~HeldInput()
    {
        for (WORD key : keys_)
            SendKey(key, true);
        if (button_)
            SendButton(MOUSEEVENTF_LEFTUP);
    }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    void KeyDown(WORD key)
    {
        keys_.push_back(key);
        SendKey(key, false);
    }
    void ButtonDown()
    {
        button_ = true;
        SendButton(MOUSEEVENTF_LEFTDOWN);
    }
    void ReleaseAll()
    {
        for (WORD key : keys_)
            SendKey(key, true);
        keys_.clear();
        if (std::exchange(button_, false))
            SendButton(MOUSEEVENTF_LEFTUP);
    }

private:
    std::vector<WORD> keys_;
    bool button_ = false;
};

// The game window shown with the keyboard and the console put away, the pointer over the
// game window beside where the console stands.
std::unique_ptr<TfrmMain> StartGame()
{
    auto form = StartUpGame();
    if (!form)
        return nullptr;
    form->Show();
    frmCon->Hide();
    EXPECT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }))
        << "the main window never got the keyboard";
    plat::SetCursorPos(700, 560);
    return form;
}

// Up, pressed and released, reaches the game window behind everything sent before.
bool UpActsInTheGame()
{
    SendKey(VK_UP, false);
    const bool pressed = ProcessEventsUntil([] { return Local().moveForward; });
    SendKey(VK_UP, true);
    return pressed && ProcessEventsUntil([] { return !Local().moveForward; });
}

// Alt+Tab while walking and firing: another window takes the keyboard, the game lets go.
TEST(GameInput, KeysHeldWhenAnotherWindowTakesTheKeyboardAreLetGoAndActAtTheirNextPress)
{
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        HWND other = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "another program", WS_POPUP, 900, 700, 50, 50, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(other, nullptr);
        HeldInput input;
        input.KeyDown(VK_UP);
        input.ButtonDown();
        ASSERT_TRUE(ProcessEventsUntil([] { return Local().moveForward && Local().attack; }))
            << "forward " << Local().moveForward << ", attack " << Local().attack;
        ShowWindow(other, SW_SHOW);
        SetForegroundWindow(other);
        EXPECT_TRUE(ProcessEventsUntil([] { return !Local().moveForward && !Local().attack; }))
            << "held keys were not let go: forward " << Local().moveForward << ", attack " << Local().attack;
        input.ReleaseAll();

        plat::FormShow(form->window);
        ASSERT_TRUE(ProcessEventsUntil([&] { return plat::FormFocused(form->window); }));
        EXPECT_TRUE(UpActsInTheGame()) << "the next press of up was swallowed";
        DestroyWindow(other);
    });
}

// The click's binding would set the sensitivity; F2's shows when the click has been heard.
TEST(GameInput, AClickThatPutsTheConsoleAwayFiresNothing)
{
    InOwnProcess([] {
        const auto form = StartGame();
        ASSERT_TRUE(form);
        BindingTable[0].command = "sensitivity 3";
        BindingTable[113].command = "fov 100";
        frmCon->Show();
        ASSERT_TRUE(ProcessEventsUntil([] { return plat::FormFocused(frmCon->window); }));
        SendButton(MOUSEEVENTF_LEFTDOWN);
        SendButton(MOUSEEVENTF_LEFTUP);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !frmCon->Visible() && plat::FormFocused(form->window); }));
        SendKey(VK_F2, false);
        SendKey(VK_F2, true);
        ASSERT_TRUE(ProcessEventsUntil([] { return GameSettings.fov == 100; }));
        EXPECT_EQ(GameSettings.sensitivity, 7.0f) << "the click that put the console away ran its binding";

        SendButton(MOUSEEVENTF_LEFTDOWN);
        SendButton(MOUSEEVENTF_LEFTUP);
        EXPECT_TRUE(ProcessEventsUntil([] { return GameSettings.sensitivity == 3.0f; }))
            << "a click on the game window without the console runs nothing";
    });
}

}  // namespace
