// What the Windows files share: the form record, the message pump, the calls of a form's
// event handlers, key messages and the form's image.
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Where windows.h is included, it defines these itself (see platform/CMakeLists.txt).
#ifndef _WINDOWS_
#undef WINGDIAPI
#undef APIENTRY
#undef CALLBACK
#endif
#include <windows.h>

#include <cstdint>
#include <exception>

#include "forms.h"
#include "gl_surface.h"

namespace plat {

struct DeviceContext {
    Form* form = nullptr;
    HDC dc = nullptr;  // the window's own device context while GetDC holds it
};

struct Form {
    HWND window = nullptr;
    FormEvents events;
    DWORD style = 0, exStyle = 0;
    bool hideCursor = false;
    bool closeRequested = false;
    // Between WM_ACTIVATE and WM_KILLFOCUS the focus still looks like the old window's:
    // a form being deactivated already answers that it has lost the keyboard.
    bool active = false;
    int wheelTurn = 0;  // the part of a wheel notch turned so far
    // The canvas: a top-down 32-bit DIB section, 0x00RRGGBB words; none on GL forms.
    HDC imageDC = nullptr;
    HBITMAP image = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    uint32_t* pixels = nullptr;
    int imageWidth = 0, imageHeight = 0;
    DeviceContext dc;
};

bool FormAlive(const Form* form);
// The first form created; null when there is none.
Form* MainForm();
// The window classes of the forms, with and without GL; registered once by AppInitialize.
bool RegisterFormClasses();
// Waits for the next message and dispatches it (the modal loop uses it).
void WaitAndDispatchMessage();
// The session ends (log-off, shut-down): Windows ends the program once this message is
// answered, so what the game keeps is saved now and the program ends here.
[[noreturn]] void EndWithSession();
// While the exception box is up the game stands still, and the forms' events are dropped:
// losing the keyboard to the box must not hide the console the player reads behind it.
extern bool FormEventsHeld;
// An exception thrown by a form's event handler is held while Windows unwinds its own
// frames (HoldHandlerException, from the handler's catch), and thrown again by
// RethrowHandlerException, after DispatchMessage has returned.
void HoldHandlerException();
void RethrowHandlerException();
// Calls one of a form's event handlers, unless events are held.
template <typename Handler, typename... Arguments>
void CallHandler(const Handler& handler, Arguments... arguments)
{
    if (!handler || FormEventsHeld)
        return;
    try {
        handler(arguments...);
    } catch (...) {
        HoldHandlerException();
    }
}

// A key message: the form hears the game's code of the physical key (keys.cpp).
void KeyMessage(Form* form, WPARAM wParam, LPARAM lParam, bool down);

// The form's image (canvas.cpp): a black one of the client size, made anew; let go; and
// painted on WM_PAINT.
void ResizeImage(Form* form, int width, int height);
void FreeImage(Form* form);
void Paint(Form* form);

}  // namespace plat
