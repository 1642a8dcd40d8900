// Top-level windows on X under a window manager, and X's protocol errors. A manager frames,
// places and maps a window in its own time, and destroys its frame when the window is
// hidden: SDL's own calls then wait for a map that may not come, or ask about a frame that
// is gone, and Xlib's default handler ends the program on the error. Here every wait has a
// deadline, and an error is reported and survived. Windows has no counterpart: its window
// calls answer at once and report their faults as results.
#include <cstdio>
#include <string>
#include <vector>

#include "application.h"
#include "internal.h"
// After the game's headers: Xlib's macros (None, Bool, ...) would rewrite them.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat {

namespace {
// A manager answers within milliseconds; this is for a machine that is starved.
constexpr Uint64 WindowManagerDeadlineMs = 5000;

XErrorHandler PreviousHandler = nullptr;
bool HandlerInstalled = false;
std::vector<std::string> Unreported;
// While set, errors of our own queries about a window the manager may be changing are
// expected: they are counted, not reported.
int* ExpectedErrors = nullptr;

std::string RequestName(Display* display, int code)
{
    char name[128] = "";
    XGetErrorDatabaseText(display, "XRequest", std::to_string(code).c_str(), "", name, sizeof name);
    return name[0] ? name : "request " + std::to_string(code);
}

// Xlib calls this from inside whatever request failed: only local work here.
int ReportError(Display* display, XErrorEvent* error)
{
    if (ExpectedErrors) {
        ++*ExpectedErrors;
        return 0;
    }
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    char resource[32];
    std::snprintf(resource, sizeof resource, "0x%lx", error->resourceid);
    const std::string line =
        "X Error: " + std::string(text) + " in " + RequestName(display, error->request_code) + " on " + resource;
    std::fprintf(stderr, "%s\n", line.c_str());
    Unreported.push_back(line);
    return 0;
}

struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

// False where the window is not on X (another video driver).
bool OnX(SDL_Window* window, XWindow& x)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
    return true;
}

// Our queries about our own windows, answered or not, without a report.
class ExpectErrors {
public:
    explicit ExpectErrors(Display* display) : display_(display), outer_(ExpectedErrors)
    {
        XSync(display_, False);
        ExpectedErrors = &count_;
    }
    ~ExpectErrors()
    {
        XSync(display_, False);
        ExpectedErrors = outer_;
    }
    ExpectErrors(const ExpectErrors&) = delete;
    ExpectErrors& operator=(const ExpectErrors&) = delete;
    bool Failed() const { return count_ > 0; }

private:
    Display* display_;
    int* outer_;
    int count_ = 0;
};

// The window's parent, or 0 when it cannot be asked.
Window ParentOf(const XWindow& x, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x.display, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// The child of the root that holds the window: the manager's frame, or the window itself.
Window TopLevelOf(const XWindow& x)
{
    const Window root = DefaultRootWindow(x.display);
    Window window = x.window;
    for (Window parent = ParentOf(x, window); parent && parent != root; parent = ParentOf(x, window))
        window = parent;
    return window;
}

int MapState(const XWindow& x)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(x.display, x.window, &attributes) ? attributes.map_state : IsUnmapped;
}

// The manager has let a hidden window go: it is back on the root, and its state says so.
bool Released(const XWindow& x)
{
    if (ParentOf(x, x.window) != DefaultRootWindow(x.display))
        return false;
    const Atom wmState = XInternAtom(x.display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, x.window, wmState, 0, 1, False, wmState, &type, &format, &count, &after,
                           &data) != Success)
        return true;
    const bool withdrawn = count == 0 || format != 32 || *reinterpret_cast<long*>(data) == WithdrawnState;
    if (data)
        XFree(data);
    return withdrawn;
}

// Until the condition holds, the deadline passes or the application is ending.
template <typename Condition>
bool WaitFor(const XWindow& x, Condition condition)
{
    const Uint64 end = SDL_GetTicks64() + WindowManagerDeadlineMs;
    for (;;) {
        XSync(x.display, False);
        if (condition())
            return true;
        if (SDL_GetTicks64() >= end || AppTerminated())
            return false;
        SDL_Delay(2);
    }
}

// Walks down from the root through the windows that hold the pointer, topmost first.
Window DeepestUnderPointer(Display* display)
{
    ExpectErrors expected(display);
    Window under = DefaultRootWindow(display);
    for (;;) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (!XQueryPointer(display, under, &root, &child, &rootX, &rootY, &x, &y, &buttons) || !child)
            return under;
        under = child;
    }
}
}  // namespace

void InstallXErrorHandler()
{
    if (HandlerInstalled || std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
        return;
    PreviousHandler = XSetErrorHandler(ReportError);
    HandlerInstalled = true;
}

void RemoveXErrorHandler()
{
    if (!HandlerInstalled)
        return;
    XSetErrorHandler(PreviousHandler);
    HandlerInstalled = false;
    Unreported.clear();
}

std::vector<std::string> TakeXErrors()
{
    std::vector<std::string> errors;
    errors.swap(Unreported);
    return errors;
}

bool ShowAndWait(SDL_Window* window)
{
    XWindow x;
    if (!OnX(window, x) || (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) {
        SDL_ShowWindow(window);
        return true;
    }
    XMapRaised(x.display, x.window);
    const bool viewable = WaitFor(x, [&x] { return MapState(x) == IsViewable; });
    // Mapped, SDL records it as shown without a wait of its own; never mapped, SDL would wait for good.
    if (MapState(x) != IsUnmapped)
        SDL_ShowWindow(window);
    if (!viewable)
        std::fprintf(stderr, "The window manager did not show \"%s\" in time\n", SDL_GetWindowTitle(window));
    return viewable;
}

// With no manager a window is on the screen once the server has mapped it, and stays where it
// was in the stacking order. SDL learns of it from the map's event first: its own show of a
// window it does not know as shown would hand it the keyboard; of this one it is only the call.
bool ShowInPlace(SDL_Window* window)
{
    XWindow x;
    XWindowAttributes root;
    if (!OnX(window, x) || (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) ||
        !XGetWindowAttributes(x.display, DefaultRootWindow(x.display), &root) ||
        (root.all_event_masks & SubstructureRedirectMask))
        return false;
    XMapWindow(x.display, x.window);
    XSync(x.display, False);
    SDL_PumpEvents();
    if (MapState(x) != IsViewable || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
        return false;
    SDL_ShowWindow(window);
    return true;
}

// A manager puts the window it lets go where its inside was, not where its frame was:
// it is put back, so that it shows again where it was.
void HideAndWait(SDL_Window* window)
{
    XWindow x;
    if (!OnX(window, x)) {
        SDL_HideWindow(window);
        return;
    }
    int left = 0, top = 0;
    WindowPosition(window, left, top);
    SDL_HideWindow(window);
    bool released = false;
    {
        ExpectErrors expected(x.display);
        released = WaitFor(x, [&x] { return Released(x); });
    }
    if (released)
        MoveWindowTo(window, left, top);
}

// As on Windows, the position is the outer corner: the frame's, under a manager that frames
// the window. A move is asked of the manager, which places the frame there (north-west gravity).
void MoveWindowTo(SDL_Window* window, int left, int top)
{
    XWindow x;
    if (!OnX(window, x)) {
        SDL_SetWindowPosition(window, left, top);
        return;
    }
    {
        // SDL keeps the position for its own later moves (a change of size moves the window
        // back to it); its questions about a frame that the manager replaces meanwhile may fail.
        ExpectErrors expected(x.display);
        SDL_SetWindowPosition(window, left, top);
    }
    // SDL places the inside, less the frame it saw last: the outer corner goes where asked.
    XMoveWindow(x.display, x.window, left, top);
    // A hidden window is not the manager's to place: it moves as asked, soon.
    if (MapState(x) == IsUnmapped)
        WaitFor(x, [&] {
            int nowLeft = 0, nowTop = 0;
            WindowPosition(window, nowLeft, nowTop);
            return nowLeft == left && nowTop == top;
        });
}

bool HasKeyboard(SDL_Window* window)
{
    XWindow x;
    if (!OnX(window, x))
        return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(x.display, &focus, &revertTo);
    return focus == x.window || (focus == PointerRoot && DeepestUnderPointer(x.display) == x.window);
}

void WindowPosition(SDL_Window* window, int& left, int& top)
{
    SDL_GetWindowPosition(window, &left, &top);
    XWindow x;
    if (!OnX(window, x))
        return;
    ExpectErrors expected(x.display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, TopLevelOf(x), &attributes) && !expected.Failed()) {
        left = attributes.x;
        top = attributes.y;
    }
}

}  // namespace plat
