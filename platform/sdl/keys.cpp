// Keys and characters in Windows terms: virtual-key codes from the physical key (SDL's
// scancodes are USB usages), characters in the Windows-1252 code page; the clipboard's
// text in the same code page.
#include "internal.h"
#include "physical_keys.h"
#include "testing.h"

namespace plat {

namespace {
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
    const int virtualKey = VirtualKeyFromUsbUsage(key.keysym.scancode);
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
        form->events.keyDown(virtualKey, key.repeat != 0);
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
