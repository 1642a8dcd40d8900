// What the tests reach beyond the game's own calls: faults made to order, a box that does
// not block, the console's pixels, the clipboard filled. The game never calls these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct Form;

// Replaces the message box of AppShowException (not the standard error line), so that
// nothing blocks; nullptr brings the box back.
using ExceptionBox = std::function<void(const std::string& message)>;
void AppSetExceptionBox(ExceptionBox box);

// Makes one step of the GL set-up fail as a driver would, until SimulateGlFault(None).
// Making no context current never fails.
enum class GlFault { None, ChoosePixelFormat, DescribePixelFormat, SetPixelFormat, CreateContext, MakeCurrent };
void SimulateGlFault(GlFault fault);

// Reads one pixel of the form's image (0 outside it).
uint32_t CanvasPixel(const Form* form, int x, int y);

// The system's own window of the form, for a test that acts on it as the system would:
// an SDL_Window* with SDL, an HWND on Windows.
void* FormNativeWindow(const Form* form);

// Puts text (Windows-1252) on the clipboard.
void SetClipboardText(std::string_view text);

#ifndef _WIN32
// UTF-8 text in the Windows-1252 code page; characters the code page lacks are dropped.
// Only SDL hands typed text over in UTF-8: Windows gives the game its characters already
// in the code page.
std::string Windows1252FromUtf8(std::string_view utf8);
#endif

}  // namespace plat
