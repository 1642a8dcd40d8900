// Physical keys to Windows virtual-key codes, and typed text to the Windows-1252 code page.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "common/physical_keys.h"
#include "testing.h"

namespace {

// SDL's scancodes are the USB usages the shared table knows the keys by.
TEST(VirtualKeyFromUsbUsage, MapsEverySdlScancodeTheGameNames)
{
    struct Case {
        SDL_Scancode scancode;
        int virtualKey;
    };
    // Letters and digits have their ASCII codes, so A is 65 and 0 is 48. Left and right Shift,
    // Ctrl and Alt share one code per pair (16, 17, 18), while the two GUI keys stay apart as 91
    // and 92. Keypad digits have codes of their own, 96 for 0 up to 105 for 9, but keypad Enter is
    // 13 like Return. 0 stands for a key without a virtual key.
    const Case cases[] = {
        {SDL_SCANCODE_A, 65},         {SDL_SCANCODE_M, 77},          {SDL_SCANCODE_Z, 90},
        {SDL_SCANCODE_0, 48},         {SDL_SCANCODE_1, 49},          {SDL_SCANCODE_9, 57},
        {SDL_SCANCODE_F1, 112},       {SDL_SCANCODE_F12, 123},       {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_UP, 38},        {SDL_SCANCODE_RIGHT, 39},      {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_RETURN, 13},    {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_SPACE, 32},     {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},
        {SDL_SCANCODE_LSHIFT, 16},    {SDL_SCANCODE_RSHIFT, 16},     {SDL_SCANCODE_LCTRL, 17},
        {SDL_SCANCODE_RCTRL, 17},     {SDL_SCANCODE_LALT, 18},       {SDL_SCANCODE_RALT, 18},
        {SDL_SCANCODE_PAUSE, 19},     {SDL_SCANCODE_CAPSLOCK, 20},   {SDL_SCANCODE_PAGEUP, 33},
        {SDL_SCANCODE_PAGEDOWN, 34},  {SDL_SCANCODE_END, 35},        {SDL_SCANCODE_HOME, 36},
        {SDL_SCANCODE_INSERT, 45},    {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_LGUI, 91},
        {SDL_SCANCODE_RGUI, 92},      {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_KP_0, 96},
        {SDL_SCANCODE_KP_1, 97},      {SDL_SCANCODE_KP_9, 105},      {SDL_SCANCODE_KP_MULTIPLY, 106},
        {SDL_SCANCODE_KP_PLUS, 107},  {SDL_SCANCODE_KP_MINUS, 109},  {SDL_SCANCODE_KP_PERIOD, 110},
        {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},   {SDL_SCANCODE_COMMA, 188},
        {SDL_SCANCODE_MINUS, 189},    {SDL_SCANCODE_PERIOD, 190},    {SDL_SCANCODE_SLASH, 191},
        {SDL_SCANCODE_GRAVE, 192},    {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
        {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_F13, 124},
        {SDL_SCANCODE_UNKNOWN, 0},    {SDL_SCANCODE_AUDIOPLAY, 0},   {SDL_SCANCODE_VOLUMEUP, 0},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each wrong key, by SDL's
    // name for it.
    for (const Case& c : cases)
        EXPECT_EQ(plat::VirtualKeyFromUsbUsage(c.scancode), c.virtualKey) << SDL_GetScancodeName(c.scancode);
}

TEST(Windows1252FromUtf8, ConvertsTheCodePageAndDropsWhatItLacks)
{
    struct Case {
        const char* utf8;
        const char* expected;
    };
    // The expected strings are raw code page bytes: E2 82 AC decodes to U+20AC, which Windows-1252
    // places at 0x80, while C3 A9 decodes to U+00E9 and keeps its value, 0xE9. What has no place
    // is dropped without a substitute, and the text around it stays. The snowman literal is split
    // before b because b is a hex digit and would otherwise be read as part of the \x83 escape.
    const Case cases[] = {
        {"Player 1", "Player 1"},
        {"\xC3\xA9", "\xE9"},                         // e acute
        {"\xE2\x82\xAC", "\x80"},                     // euro sign
        {"\xC3\xBF\xC3\x84", "\xFF\xC4"},             // y diaeresis, A diaeresis
        {"a\xE2\x98\x83" "b", "ab"},                  // snowman: not in the code page
        {"\xD0\x96\xF0\x9F\x98\x80", ""},             // Cyrillic Zhe, an emoji
        {"x\xFFy", "xy"},                             // not UTF-8 at all
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::Windows1252FromUtf8(c.utf8), c.expected) << c.utf8;
}

}  // namespace
