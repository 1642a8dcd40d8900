// Forms over Win32 windows: the window class and its procedure, creation, showing and
// hiding with the keyboard focus, the modal loop, and the dispatch of window, character,
// mouse-button and wheel messages; keys are keys.cpp's.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "application.h"
#include "internal.h"
#include "testing.h"

namespace plat {

namespace {
constexpr char FormClass[] = "QuorvelForm";
// GL forms keep one device context for the whole run: a class of their own.
constexpr char GlFormClass[] = "QuorvelGlForm";
std::vector<Form*> Forms;  // in creation order; the first is the main form
std::exception_ptr HandlerException;

void CloseButton(Form* form)
{
    form->closeRequested = true;
    if (form->events.close)
        CallHandler(form->events.close);
    else if (form == MainForm())
        AppTerminate();
    else
        FormHide(form);
}

// A click on a window that is not active activates it only after the game has heard the
// button (see WM_MOUSEACTIVATE), as on Linux: the game still sees the console it puts away.
void MouseButtonMessage(Form* form, MouseButton button, bool down)
{
    if (!down) {
        CallHandler(form->events.mouseUp, button);
        return;
    }
    CallHandler(form->events.mouseDown, button);
    if (FormAlive(form) && !form->active) {
        SetForegroundWindow(form->window);
        SetFocus(form->window);
    }
}

// A fast spin still sends only so many presses.
constexpr int MaxWheelNotches = 10;

// A notch is WHEEL_DELTA; finer wheels send parts of one, which add up to a notch.
void MouseWheelMessage(Form* form, WPARAM wParam)
{
    form->wheelTurn += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = std::clamp(form->wheelTurn / WHEEL_DELTA, -MaxWheelNotches, MaxWheelNotches);
    form->wheelTurn %= WHEEL_DELTA;
    const MouseButton button = notches > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    for (int i = std::abs(notches); i > 0 && FormAlive(form); --i) {
        MouseButtonMessage(form, button, true);
        if (FormAlive(form))
            MouseButtonMessage(form, button, false);
    }
}

// Returns true when the message is handled and DefWindowProc must not see it.
bool FormMessage(Form* form, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        KeyMessage(form, wParam, lParam, true);
        return message == WM_KEYDOWN;  // Alt+F4 still closes through DefWindowProc
    case WM_KEYUP:
    case WM_SYSKEYUP:
        KeyMessage(form, wParam, lParam, false);
        return message == WM_KEYUP;
    case WM_CHAR:
        CallHandler(form->events.keyPress, static_cast<unsigned char>(wParam));
        return true;
    case WM_SYSCHAR:
        return true;  // no beep for Alt with a key
    case WM_SYSCOMMAND:
        return (wParam & 0xFFF0) == SC_KEYMENU;  // Alt and F10 do not open the window menu
    case WM_LBUTTONDOWN: MouseButtonMessage(form, MouseButton::Left, true); return true;
    case WM_LBUTTONUP: MouseButtonMessage(form, MouseButton::Left, false); return true;
    case WM_RBUTTONDOWN: MouseButtonMessage(form, MouseButton::Right, true); return true;
    case WM_RBUTTONUP: MouseButtonMessage(form, MouseButton::Right, false); return true;
    case WM_MBUTTONDOWN: MouseButtonMessage(form, MouseButton::Middle, true); return true;
    case WM_MBUTTONUP: MouseButtonMessage(form, MouseButton::Middle, false); return true;
    case WM_MOUSEWHEEL: MouseWheelMessage(form, wParam); return true;
    case WM_MOUSEACTIVATE:
        return LOWORD(lParam) == HTCLIENT;  // then MA_NOACTIVATE: the button message activates
    case WM_ACTIVATE:
        form->active = LOWORD(wParam) != WA_INACTIVE;
        if (!form->active)
            CallHandler(form->events.deactivate);
        return false;
    case WM_SETCURSOR:
        if (form->hideCursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(nullptr);
            return true;
        }
        return false;
    case WM_ERASEBKGND:
        return true;  // the canvas or GL covers the whole client area
    case WM_PAINT:
        Paint(form);
        return true;
    case WM_CLOSE:
        CloseButton(form);
        return true;
    case WM_ENDSESSION:
        if (wParam)
            EndWithSession();
        return true;
    default:
        return false;
    }
}

LRESULT HandledResult(UINT message)
{
    switch (message) {
    case WM_SETCURSOR:
    case WM_ERASEBKGND: return TRUE;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return 0;
    }
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form && FormAlive(form) && FormMessage(form, message, wParam, lParam))
        return HandledResult(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The program's icon at a size the system uses; none (the system's own) in a program that
// carries no icon, as the tests.
HICON GameIcon(int widthMetric, int heightMetric)
{
    constexpr WORD IconResource = 1;  // packaging/quorvel3d.rc.in
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IconResource), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), 0));
}

// The outer size of a window whose client area is width x height.
SIZE WindowSize(const Form* form, int width, int height)
{
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, form->style, FALSE, form->exStyle);
    return {rect.right - rect.left, rect.bottom - rect.top};
}
}  // namespace

bool FormEventsHeld = false;

Form* MainForm()
{
    return Forms.empty() ? nullptr : Forms.front();
}

bool RegisterFormClasses()
{
    for (const auto& [name, style] : {std::pair{FormClass, 0u}, std::pair{GlFormClass, UINT(CS_OWNDC)}}) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        if (GetClassInfoExA(GetModuleHandleA(nullptr), name, &windowClass))
            continue;
        windowClass.style = style;
        windowClass.lpfnWndProc = FormProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.hIcon = GameIcon(SM_CXICON, SM_CYICON);
        windowClass.hIconSm = GameIcon(SM_CXSMICON, SM_CYSMICON);
        windowClass.lpszClassName = name;
        if (!RegisterClassExA(&windowClass))
            return false;
    }
    return true;
}

void HoldHandlerException()
{
    if (!HandlerException)
        HandlerException = std::current_exception();
}

void RethrowHandlerException()
{
    if (HandlerException)
        std::rethrow_exception(std::exchange(HandlerException, nullptr));
}

bool FormAlive(const Form* form)
{
    return form && std::find(Forms.begin(), Forms.end(), form) != Forms.end();
}

Form* CreateForm(const FormDesc& desc, FormEvents events)
{
    auto form = new Form;
    form->events = std::move(events);
    form->style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (desc.border == FormBorder::Dialog) {
        form->style |= WS_CAPTION | WS_SYSMENU;
        form->exStyle |= WS_EX_DLGMODALFRAME;
    }
    if (desc.stayOnTop)
        form->exStyle |= WS_EX_TOPMOST;
    const SIZE size = WindowSize(form, desc.clientWidth, desc.clientHeight);
    Forms.push_back(form);  // before the window, so that its first messages find the form
    const char* windowClass = desc.openGL ? GlFormClass : FormClass;
    form->window = CreateWindowExA(form->exStyle, windowClass, desc.caption.c_str(), form->style, desc.left, desc.top,
                                   size.cx, size.cy, nullptr, nullptr, GetModuleHandleA(nullptr), form);
    if (!form->window) {
        Forms.pop_back();
        delete form;
        return nullptr;
    }
    form->dc.form = form;
    if (!desc.openGL)
        ResizeImage(form, desc.clientWidth, desc.clientHeight);
    return form;
}

void DestroyForm(Form* form)
{
    if (!FormAlive(form))
        return;
    Forms.erase(std::find(Forms.begin(), Forms.end(), form));
    if (form->dc.dc)
        ::ReleaseDC(form->window, form->dc.dc);
    DestroyWindow(form->window);
    FreeImage(form);
    delete form;
}

void FormShow(Form* form)
{
    form->closeRequested = false;
    ShowWindow(form->window, SW_SHOW);
    BringWindowToTop(form->window);
    SetForegroundWindow(form->window);
    SetFocus(form->window);
    FormRepaint(form);
}

// Windows shows a window at once: the ordinary show, and the console shown again after it,
// cost no waits.
bool FormShowBehind(Form*)
{
    return false;
}

void FormHide(Form* form)
{
    // Handing the keyboard on deactivates the form again, and a game hides its console on
    // deactivation: the inner call has nothing left to do.
    if (!FormVisible(form))
        return;
    const bool hadKeyboard = form->active;
    ShowWindow(form->window, SW_HIDE);
    // Windows would otherwise hand the keyboard to whichever window comes next. A form hidden
    // because another program took the keyboard leaves it there.
    Form* main = MainForm();
    if (hadKeyboard && main && main != form && FormVisible(main)) {
        SetForegroundWindow(main->window);
        SetFocus(main->window);
    }
}

bool FormVisible(const Form* form)
{
    return IsWindowVisible(form->window) != FALSE;
}

void FormSetPosition(Form* form, int left, int top)
{
    SetWindowPos(form->window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormGetPosition(const Form* form, int& left, int& top)
{
    RECT rect = {};
    GetWindowRect(form->window, &rect);
    left = rect.left;
    top = rect.top;
}

void FormSetClientSize(Form* form, int width, int height)
{
    const SIZE size = WindowSize(form, width, height);
    SetWindowPos(form->window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (form->imageDC)
        ResizeImage(form, width, height);
}

void FormGetClientSize(const Form* form, int& width, int& height)
{
    RECT rect = {};
    GetClientRect(form->window, &rect);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
}

// As Windows does for a modal dialog: the other forms take no input until it ends.
void FormShowModal(Form* form)
{
    struct OthersDisabled {
        std::vector<HWND> windows;
        ~OthersDisabled()
        {
            for (HWND window : windows)
                if (IsWindow(window))
                    EnableWindow(window, TRUE);
        }
    } others;
    for (Form* other : Forms)
        if (other != form && IsWindowEnabled(other->window)) {
            EnableWindow(other->window, FALSE);
            others.windows.push_back(other->window);
        }
    FormShow(form);
    while (FormAlive(form) && FormVisible(form) && !form->closeRequested && !AppTerminated())
        WaitAndDispatchMessage();
}

void FormHideCursor(Form* form)
{
    form->hideCursor = true;
    POINT point;
    if (::GetCursorPos(&point) && WindowFromPoint(point) == form->window)
        SetCursor(nullptr);
}

void* FormNativeWindow(const Form* form)
{
    return form->window;
}

bool FormFocused(const Form* form)
{
    return form->active && GetFocus() == form->window;
}

}  // namespace plat
