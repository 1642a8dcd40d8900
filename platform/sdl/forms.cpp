// Forms over SDL windows: creation, showing and hiding with the keyboard focus,
// the modal loop, and the dispatch of window, key, mouse-button and wheel events.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "application.h"
#include "internal.h"
#include "process.h"
#include "testing.h"

namespace plat {

namespace {
std::vector<Form*> Forms;  // in creation order; the first is the main form

Form* MainForm()
{
    return Forms.empty() ? nullptr : Forms.front();
}

// X11 chooses the GL visual when the window is made: ask for the deepest depth buffer first.
SDL_Window* CreateGlWindow(const FormDesc& desc, Uint32 flags, int& depthBits)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    for (int depth : {32, 24, 16}) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        SDL_Window* window = SDL_CreateWindow(desc.caption.c_str(), desc.left, desc.top, desc.clientWidth,
                                              desc.clientHeight, flags | SDL_WINDOW_OPENGL);
        if (window) {
            depthBits = depth;
            PinLoadedLibraries();
            return window;
        }
    }
    return nullptr;
}

void CloseButton(Form* form)
{
    form->closeRequested = true;
    if (form->events.close)
        form->events.close();
    else if (form == MainForm())
        AppTerminate();
    else
        FormHide(form);
}

// A manager whose focus follows the pointer (twm) may leave the focus "with the pointer":
// X then sends the keys to the window under it, which SDL counts as unfocused. Whichever of
// ours that is takes the focus outright, so that its keys arrive; if it is the form that lost
// the focus, nothing was lost.
void FocusLost(Form* form)
{
    for (Form* any : Forms)
        if (FormVisible(any) && !FormFocused(any) && HasKeyboard(any->window))
            SDL_SetWindowInputFocus(any->window);
    if (HasKeyboard(form->window))
        return;
    UpdateMouseMode();
    if (form->events.deactivate)
        form->events.deactivate();
}

void WindowEvent(Form* form, const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        UpdateMouseMode();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        FocusLost(form);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        CloseButton(form);
        break;
    case SDL_WINDOWEVENT_ENTER:
        if (form->hideCursor)
            SDL_ShowCursor(SDL_DISABLE);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (form->hideCursor)
            SDL_ShowCursor(SDL_ENABLE);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        FormRepaint(form);
        break;
    default:
        break;
    }
}

void MouseButtonEvent(Form* form, const SDL_MouseButtonEvent& event)
{
    // A click activates the window, as on Windows; with no window manager nobody else does.
    if (event.type == SDL_MOUSEBUTTONDOWN && !FormFocused(form))
        SDL_SetWindowInputFocus(form->window);
    MouseButton button;
    switch (event.button) {
    case SDL_BUTTON_LEFT: button = MouseButton::Left; break;
    case SDL_BUTTON_RIGHT: button = MouseButton::Right; break;
    case SDL_BUTTON_MIDDLE: button = MouseButton::Middle; break;
    default: return;
    }
    const auto& handler = event.type == SDL_MOUSEBUTTONDOWN ? form->events.mouseDown : form->events.mouseUp;
    if (handler)
        handler(button);
}

// A wheel that reports a great many notches at once (a fast spin, a touchpad's fling) still
// sends only so many presses.
constexpr int MaxWheelNotches = 10;

// Notches turn without activating the window, as on Windows.
void MouseWheelEvent(Form* form, const SDL_MouseWheelEvent& wheel)
{
    const int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    const MouseButton button = notches > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    for (int i = std::min(std::abs(notches), MaxWheelNotches); i > 0; --i) {
        if (FormAlive(form) && form->events.mouseDown)
            form->events.mouseDown(button);
        if (FormAlive(form) && form->events.mouseUp)
            form->events.mouseUp(button);
    }
}
}  // namespace

Form* FormFromWindowId(uint32_t id)
{
    for (Form* form : Forms)
        if (SDL_GetWindowID(form->window) == id)
            return form;
    return nullptr;
}

bool FormAlive(const Form* form)
{
    return form && std::find(Forms.begin(), Forms.end(), form) != Forms.end();
}

void DispatchEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        AppTerminate();
        return;
    case SDL_MOUSEMOTION:
        CursorMotion(event.motion);
        return;
    default:
        break;
    }
    // Every event that belongs to a window has its id at the same place.
    Form* form = FormFromWindowId(event.window.windowID);
    if (!form)
        return;
    switch (event.type) {
    case SDL_WINDOWEVENT: WindowEvent(form, event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: DispatchKey(form, event.key); break;
    case SDL_TEXTINPUT: DispatchText(form, event.text); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: MouseButtonEvent(form, event.button); break;
    case SDL_MOUSEWHEEL: MouseWheelEvent(form, event.wheel); break;
    default: break;
    }
}

Form* CreateForm(const FormDesc& desc, FormEvents events)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.border == FormBorder::None)
        flags |= SDL_WINDOW_BORDERLESS;
    if (desc.stayOnTop)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    auto form = std::make_unique<Form>();
    form->events = std::move(events);
    if (desc.openGL)
        form->window = CreateGlWindow(desc, flags, form->depthBits);
    // Without a GL visual the form still opens; its pixel formats then fail as a driver's would.
    form->openGL = form->window != nullptr;
    if (!form->window)
        form->window = SDL_CreateWindow(desc.caption.c_str(), desc.left, desc.top, desc.clientWidth,
                                        desc.clientHeight, flags);
    if (!form->window)
        return nullptr;
    form->dc.form = form.get();
    ResizeImage(form.get(), desc.clientWidth, desc.clientHeight);
    Forms.push_back(form.release());
    return Forms.back();
}

void DestroyForm(Form* form)
{
    if (!FormAlive(form))
        return;
    Forms.erase(std::find(Forms.begin(), Forms.end(), form));
    SDL_DestroyWindow(form->window);
    delete form;
    UpdateMouseMode();
}

void DestroyAllForms()
{
    while (!Forms.empty())
        DestroyForm(Forms.back());
}

void FormShow(Form* form)
{
    form->closeRequested = false;
    // X refuses the focus to a window that is not on the screen.
    if (ShowAndWait(form->window)) {
        SDL_RaiseWindow(form->window);
        SDL_SetWindowInputFocus(form->window);
    }
    FormRepaint(form);
}

bool FormShowBehind(Form* form)
{
    if (!ShowInPlace(form->window))
        return false;
    form->closeRequested = false;
    FormRepaint(form);
    return true;
}

void FormHide(Form* form)
{
    const bool hadKeyboard = HasKeyboard(form->window);
    HideAndWait(form->window);
    // With no window manager nobody else hands the keyboard back. A form hidden because
    // another program took the keyboard leaves it there.
    Form* main = MainForm();
    if (hadKeyboard && main && main != form && FormVisible(main))
        SDL_SetWindowInputFocus(main->window);
}

bool FormVisible(const Form* form)
{
    return (SDL_GetWindowFlags(form->window) & SDL_WINDOW_SHOWN) != 0;
}

void FormSetPosition(Form* form, int left, int top)
{
    MoveWindowTo(form->window, left, top);
}

void FormGetPosition(const Form* form, int& left, int& top)
{
    WindowPosition(form->window, left, top);
}

void FormSetClientSize(Form* form, int width, int height)
{
    SDL_SetWindowSize(form->window, width, height);
    ResizeImage(form, width, height);
}

void FormGetClientSize(const Form* form, int& width, int& height)
{
    SDL_GetWindowSize(form->window, &width, &height);
}

void FormShowModal(Form* form)
{
    FormShow(form);
    while (FormAlive(form) && FormVisible(form) && !form->closeRequested && !AppTerminated())
        WaitAndDispatchEvent();
}

void FormHideCursor(Form* form)
{
    form->hideCursor = true;
    if (SDL_GetMouseFocus() == form->window)
        SDL_ShowCursor(SDL_DISABLE);
    UpdateMouseMode();
}

void* FormNativeWindow(const Form* form)
{
    return form->window;
}

bool FormFocused(const Form* form)
{
    return (SDL_GetWindowFlags(form->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace plat
