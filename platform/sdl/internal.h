// What the SDL files share: the form record, the event dispatch, the cursor's motion, the
// form's image, and X's windows and errors.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forms.h"
#include "gl_surface.h"

namespace plat {

struct DeviceContext {
    Form* form = nullptr;
    int pixelFormat = 0;  // 0 until SetPixelFormat
};

struct Form {
    SDL_Window* window = nullptr;
    FormEvents events;
    bool openGL = false;      // the window carries a GL visual
    int depthBits = 0;        // of that visual, as the driver accepted it
    bool hideCursor = false;
    bool closeRequested = false;
    int imageWidth = 0, imageHeight = 0;
    std::vector<uint32_t> image;  // 0xRRGGBB, row 0 at the top; empty for GL forms
    DeviceContext dc;
};

// The form of an SDL window id; null for windows that are not (or no longer) ours.
Form* FormFromWindowId(uint32_t id);
bool FormAlive(const Form* form);
// A black image of the client size; none on GL forms.
void ResizeImage(Form* form, int width, int height);
// Closes the forms the game left open (the video system is about to go, and their windows with it).
void DestroyAllForms();
// Hands one event to the form it belongs to; quit requests terminate the application.
void DispatchEvent(const SDL_Event& event);
// Waits for the next event and dispatches it (the message loops use it).
void WaitAndDispatchEvent();
void DispatchKey(Form* form, const SDL_KeyboardEvent& key);
void DispatchText(Form* form, const SDL_TextInputEvent& text);
// Relative mode follows the keyboard focus: on while a form that hides the pointer has it.
void UpdateMouseMode();
void CursorMotion(const SDL_MouseMotionEvent& motion);
void CursorReset();

// Windows on X under a window manager, and X's protocol errors (x11_windows.cpp). Where SDL
// does not run on X these are SDL's plain calls, and no handler is installed.
// The handler reports each error on standard error and keeps it for TakeXErrors.
void InstallXErrorHandler();
void RemoveXErrorHandler();
std::vector<std::string> TakeXErrors();
// Shows the window and waits, within a deadline, until it is on the screen; false if it is not.
bool ShowAndWait(SDL_Window* window);
// Shows the window where it stands among the others, without raising it or moving the
// keyboard, and waits until it is on the screen; false where a window manager would decide
// that, or the window is not on the screen yet: ShowAndWait then does the rest.
bool ShowInPlace(SDL_Window* window);
// Hides the window and waits, within a deadline, until the window manager has let it go.
void HideAndWait(SDL_Window* window);
// The window's outer corner on the screen: its frame's, under a manager that frames it.
void MoveWindowTo(SDL_Window* window, int left, int top);
void WindowPosition(SDL_Window* window, int& left, int& top);
// True while X sends the keyboard to the window: it has the focus, or the focus follows the
// pointer (a manager such as twm leaves it so) and the pointer is over it. SDL counts the
// second as the keyboard lost.
bool HasKeyboard(SDL_Window* window);

// From then on a lost display saves what the game asked for (AppSetSuddenEndSave) and ends
// the process with status 1.
void CatchDisplayLoss();

}  // namespace plat
