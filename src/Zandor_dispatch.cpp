// Input dispatch: the main window's key and mouse-button events, and the bound commands they
// run on press and release.
#include "Zandor_dispatch.h"

#include <string>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "forms.h"

namespace {

constexpr int KeyEscape = 27;

// While a demo plays, the one key of the game window that still acts besides Escape.
bool OpensConsole(int key)
{
    return key >= 0 && key < BindingCount && WithoutPadding(BindingTable[key].command) == "console";
}

}  // namespace

// Keys that went down while the console had the keyboard stay the console's: the game
// sees neither their repeats nor their release. While a demo plays, the player's keys do
// nothing but put the console up, and Escape ends the demo; held, its repeats do not go on
// to end the game.
void TfrmMain::FormKeyDown(int key, bool repeat)
{
    if (!ClaimKey(key, KeyOwner::Game, repeat) || key == demoEndKey_)
        return;
    if (!DemoPlaying()) {
        Press(key);
    } else if (key == KeyEscape) {
        demoEndKey_ = key;
        StopDemo();
    } else if (OpensConsole(key)) {
        Press(key);
    }
}

void TfrmMain::FormKeyUp(int key)
{
    if (ReleaseKey(key, KeyOwner::Game))
        LetGo(key);
}

// The keyboard went to another window, the console or another program's: the releases of
// the keys held here may never come back, so each is let go now. They stay the game's, so
// that their repeats do not type into the console.
void TfrmMain::FormDeactivate()
{
    for (int entry = 0; entry < BindingCount; ++entry)
        if (KeyHeldBy(entry, KeyOwner::Game))
            LetGo(entry);
}

void TfrmMain::LetGo(int key)
{
    if (key == demoEndKey_)
        demoEndKey_ = -1;
    else if (!DemoPlaying() || OpensConsole(key))
        Release(key);
}

void TfrmMain::Press(int entry)
{
    KeyBeingPressed = entry;
    PressBinding(entry);
    KeyBeingPressed = -1;
}

// A console shown by the key's binding comes up now (see TfrmCon::Show).
void TfrmMain::Release(int entry)
{
    ReleaseBinding(entry);
    if (frmCon)
        frmCon->GameKeyReleased(entry);
}

namespace {

int ButtonEntry(plat::MouseButton button)
{
    switch (button) {
    case plat::MouseButton::Left: return LeftMouseEntry;
    case plat::MouseButton::Right: return RightMouseEntry;
    case plat::MouseButton::Middle: return MiddleMouseEntry;
    case plat::MouseButton::WheelUp: return WheelUpEntry;
    case plat::MouseButton::WheelDown: return WheelDownEntry;
    }
    return -1;
}

}  // namespace

// A click on the game window while the console is shown puts the console away and does
// nothing in the game.
void TfrmMain::FormMouseDown(plat::MouseButton button)
{
    const int entry = ButtonEntry(button);
    if (frmCon && frmCon->Visible())
        ClaimKey(entry, KeyOwner::Console, false);
    else if (ClaimKey(entry, KeyOwner::Game, false) && !DemoPlaying())
        Press(entry);
}

void TfrmMain::FormMouseUp(plat::MouseButton button)
{
    const int entry = ButtonEntry(button);
    if (ReleaseKey(entry, KeyOwner::Game) && !DemoPlaying())
        Release(entry);
}

// Keys and buttons act only through their bound commands. Unknown words stay silent here;
// every other message of a bound command still reaches the console.
void PressBinding(int entry)
{
    if (entry < 0 || entry >= BindingCount)
        return;
    ExecuteCommandLine(BindingTable[entry].command, false);
}

void ReleaseBinding(int entry)
{
    if (entry < 0 || entry >= BindingCount || !BindingTable[entry].command.starts_with('+'))
        return;
    std::string release = BindingTable[entry].command;
    release[0] = '-';
    ExecuteCommandLine(release, false);
}
