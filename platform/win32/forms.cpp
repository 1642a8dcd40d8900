// Forms over Win32 windows: the window class and its procedure, creation, showing and
// hiding with the keyboard focus, the modal loop, keys by their physical place,
// characters by the layout, mouse buttons and wheel, activation and the close button; the
// clipboard's text; the cursor in screen coordinates.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "application.h"
#include "internal.h"
#include "physical_keys.h"

namespace plat {

namespace {
constexpr char FormClass[] = "QuorvelForm";
// GL forms keep one device context for the whole run: a class of their own.
constexpr char GlFormClass[] = "QuorvelGlForm";
std::vector<Form*> Forms;  // in creation order; the first is the main form
std::exception_ptr HandlerException;

Form* MainForm()
{
    return Forms.empty() ? nullptr : Forms.front();
}

template <typename Handler, typename... Arguments>
void Call(const Handler& handler, Arguments... arguments)
{
    if (!handler || FormEventsHeld)
        return;
    try {
        handler(arguments...);
    } catch (...) {
        if (!HandlerException)
            HandlerException = std::current_exception();
    }
}

void FreeImage(Form* form)
{
    if (form->imageDC) {
        SelectObject(form->imageDC, form->previousBitmap);
        DeleteDC(form->imageDC);
    }
    if (form->image)
        DeleteObject(form->image);
    form->imageDC = nullptr;
    form->image = nullptr;
    form->previousBitmap = nullptr;
    form->pixels = nullptr;
    form->imageWidth = form->imageHeight = 0;
}

// A black top-down DIB section of the client size: 0x00RRGGBB words are its BGRX pixels.
void ResizeImage(Form* form, int width, int height)
{
    FreeImage(form);
    if (width <= 0 || height <= 0)
        return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    form->image = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    form->imageDC = CreateCompatibleDC(nullptr);
    if (!form->image || !form->imageDC || !bits) {
        FreeImage(form);
        return;
    }
    form->previousBitmap = SelectObject(form->imageDC, form->image);
    form->pixels = static_cast<uint32_t*>(bits);
    form->imageWidth = width;
    form->imageHeight = height;
    std::fill_n(form->pixels, static_cast<size_t>(width) * height, 0u);
}

void Paint(Form* form)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(form->window, &paint);
    if (dc && form->imageDC)
        BitBlt(dc, 0, 0, form->imageWidth, form->imageHeight, form->imageDC, 0, 0, SRCCOPY);
    EndPaint(form->window, &paint);
}

void CloseButton(Form* form)
{
    form->closeRequested = true;
    if (form->events.close)
        Call(form->events.close);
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
        Call(form->events.mouseUp, button);
        return;
    }
    Call(form->events.mouseDown, button);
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

void KeyMessage(Form* form, WPARAM wParam, LPARAM lParam, bool down)
{
    const int key = PhysicalKey(wParam, lParam);
    if (key == 0)
        return;
    // Bit 30: the key was already down, so this is the keyboard's automatic repeat.
    if (down)
        Call(form->events.keyDown, key, (lParam & (LPARAM(1) << 30)) != 0);
    else
        Call(form->events.keyUp, key);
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
        Call(form->events.keyPress, static_cast<unsigned char>(wParam));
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
            Call(form->events.deactivate);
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

bool FormFocused(const Form* form)
{
    return form->active && GetFocus() == form->window;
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

void GetCursorPos(int& x, int& y)
{
    POINT point = {};
    ::GetCursorPos(&point);
    x = point.x;
    y = point.y;
}

void SetCursorPos(int x, int y)
{
    ::SetCursorPos(x, y);
}

}  // namespace plat
