// Keys and characters in the game's terms: the game's code of the physical key from a key
// message's scan code, so that a binding stays on its key whatever the layout (characters
// come as WM_CHAR, already in the ANSI code page, see forms.cpp); the clipboard's text.
#include <algorithm>

#include "internal.h"
#include "physical_keys.h"
#include "testing.h"

namespace plat {

namespace {
// Letters, digits and punctuation: the keys a layout places as it likes.
bool MovesWithLayout(WPARAM virtualKey)
{
    return (virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z') ||
           (virtualKey >= VK_OEM_1 && virtualKey <= VK_OEM_3) || (virtualKey >= VK_OEM_4 && virtualKey <= VK_OEM_8) ||
           virtualKey == VK_OEM_102;
}

// The game's code of the physical key of a key message, from its scan code (bits 16 to 23,
// bit 24 for the extended keys), so that a binding stays on its key whatever the layout.
// A message made up without a scan code means the key this layout gives that virtual key;
// the keys that do not move with the layout are their virtual key.
int PhysicalKey(WPARAM wParam, LPARAM lParam)
{
    int scanCode = static_cast<int>((lParam >> 16) & 0xFF);
    if (scanCode == 0 && !MovesWithLayout(wParam))
        return static_cast<int>(wParam);
    if (scanCode == 0)
        scanCode = static_cast<int>(MapVirtualKeyA(static_cast<UINT>(wParam), MAPVK_VK_TO_VSC));
    else if (lParam & (1 << 24))
        scanCode |= 0xE000;
    return VirtualKeyFromScanCode(scanCode);
}
}  // namespace

void KeyMessage(Form* form, WPARAM wParam, LPARAM lParam, bool down)
{
    const int key = PhysicalKey(wParam, lParam);
    if (key == 0)
        return;
    // Bit 30: the key was already down, so this is the keyboard's automatic repeat.
    if (down)
        CallHandler(form->events.keyDown, key, (lParam & (LPARAM(1) << 30)) != 0);
    else
        CallHandler(form->events.keyUp, key);
}

// CF_TEXT is the ANSI code page's text, which Windows makes from the Unicode text itself.
std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return {};
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The clipboard is opened for a window of ours: opened for none, it refuses new data.
void SetClipboardText(std::string_view text)
{
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!data)
        return;
    if (char* chars = static_cast<char*>(GlobalLock(data))) {
        std::copy(text.begin(), text.end(), chars);
        chars[text.size()] = 0;
        GlobalUnlock(data);
    }
    Form* owner = MainForm();
    if (owner && OpenClipboard(owner->window)) {
        EmptyClipboard();
        if (SetClipboardData(CF_TEXT, data))
            data = nullptr;  // the clipboard's now
        CloseClipboard();
    }
    if (data)
        GlobalFree(data);
}

}  // namespace plat
