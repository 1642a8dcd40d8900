// Keys and characters in Windows terms: virtual-key codes from the physical key,
// characters in the Windows-1252 code page; the clipboard's text in the same code page.
#include "internal.h"
#include "testing.h"

namespace plat {

namespace {
// Runs of consecutive scancodes and the virtual-key code of the first of each run.
struct KeyRun {
    SDL_Scancode first, last;
    int virtualKey;
};

constexpr KeyRun KeyRuns[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
    {SDL_SCANCODE_0, SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_MINUS, SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_GRAVE, SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_COMMA, SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_PERIOD, SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 112},
    {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_PAUSE, SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_HOME, SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_END, SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_UP, SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 97},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_APPLICATION, SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, 124},
    {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LCTRL, 17},
    {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_LALT, SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_LGUI, SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RCTRL, SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_RALT, SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_RGUI, SDL_SCANCODE_RGUI, 92},
};

// The control keys that Windows also delivers as characters.
int ControlCharacter(int virtualKey)
{
    switch (virtualKey) {
    case 8:
    case 9:
    case 13:
    case 27: return virtualKey;
    default: return 0;
    }
}
}  // namespace

int VirtualKeyFromScancode(int scancode)
{
    for (const KeyRun& run : KeyRuns)
        if (scancode >= run.first && scancode <= run.last)
            return run.virtualKey + (scancode - run.first);
    return 0;
}

std::string Windows1252FromUtf8(std::string_view utf8)
{
    // SDL_iconv_string skips what it cannot convert, so characters outside the code page drop out.
    const std::string text(utf8);
    char* converted = SDL_iconv_string("WINDOWS-1252", "UTF-8", text.c_str(), text.size() + 1);
    if (!converted)
        return {};
    std::string result(converted);
    SDL_free(converted);
    return result;
}

std::string ClipboardText()
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    std::string result = Windows1252FromUtf8(text);
    SDL_free(text);
    return result;
}

void SetClipboardText(std::string_view text)
{
    const std::string windows1252(text);
    char* utf8 = SDL_iconv_string("UTF-8", "WINDOWS-1252", windows1252.c_str(), windows1252.size() + 1);
    if (!utf8)
        return;
    SDL_SetClipboardText(utf8);
    SDL_free(utf8);
}

void DispatchKey(Form* form, const SDL_KeyboardEvent& key)
{
    const int virtualKey = VirtualKeyFromScancode(key.keysym.scancode);
    if (virtualKey == 0)
        return;
    if (key.type == SDL_KEYUP) {
        // When a window loses the keyboard, SDL makes up releases for every key still held;
        // on Windows the window that lost the focus hears nothing of them.
        if (!(SDL_GetWindowFlags(form->window) & SDL_WINDOW_INPUT_FOCUS))
            return;
        if (form->events.keyUp)
            form->events.keyUp(virtualKey);
        return;
    }
    if (form->events.keyDown)
        form->events.keyDown(virtualKey);
    const int character = ControlCharacter(virtualKey);
    if (character && FormAlive(form) && form->events.keyPress)
        form->events.keyPress(static_cast<unsigned char>(character));
}

void DispatchText(Form* form, const SDL_TextInputEvent& text)
{
    for (char c : Windows1252FromUtf8(text.text)) {
        if (!FormAlive(form) || !form->events.keyPress)
            return;
        form->events.keyPress(static_cast<unsigned char>(c));
    }
}

}  // namespace plat
