// The device context, pixel format and rendering context of a form: WGL as it is,
// with the game's descriptor translated to PIXELFORMATDESCRIPTOR and back.
#include "gl_surface.h"

#include <cstring>

#include "internal.h"
#include "native.h"
#include "testing.h"
// after windows.h, which it needs
#include <GL/gl.h>

namespace plat {

struct RenderContext {
    HGLRC context = nullptr;
};

namespace {
PIXELFORMATDESCRIPTOR ToWindows(const PixelFormatDescriptor& descriptor)
{
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = descriptor.version;
    pfd.dwFlags = descriptor.flags;
    pfd.iPixelType = static_cast<BYTE>(descriptor.pixelType);
    pfd.cColorBits = static_cast<BYTE>(descriptor.colorBits);
    pfd.cAlphaBits = static_cast<BYTE>(descriptor.alphaBits);
    pfd.cDepthBits = static_cast<BYTE>(descriptor.depthBits);
    pfd.cStencilBits = static_cast<BYTE>(descriptor.stencilBits);
    pfd.iLayerType = static_cast<BYTE>(descriptor.layerType);
    return pfd;
}

PixelFormatDescriptor FromWindows(const PIXELFORMATDESCRIPTOR& pfd)
{
    PixelFormatDescriptor descriptor;
    descriptor.size = pfd.nSize;
    descriptor.version = pfd.nVersion;
    descriptor.flags = pfd.dwFlags;
    descriptor.pixelType = pfd.iPixelType;
    descriptor.colorBits = pfd.cColorBits;
    descriptor.alphaBits = pfd.cAlphaBits;
    descriptor.depthBits = pfd.cDepthBits;
    descriptor.stencilBits = pfd.cStencilBits;
    descriptor.layerType = pfd.iLayerType;
    return descriptor;
}

HDC Handle(const DeviceContext* dc)
{
    return dc ? dc->dc : nullptr;
}
}  // namespace

DeviceContext* GetDC(Form* form)
{
    if (!form)
        return nullptr;
    if (!form->dc.dc)
        form->dc.dc = ::GetDC(form->window);
    return form->dc.dc ? &form->dc : nullptr;
}

void ReleaseDC(Form* form, DeviceContext* dc)
{
    if (!form || !dc || !dc->dc)
        return;
    ::ReleaseDC(form->window, dc->dc);
    dc->dc = nullptr;
}

int ChoosePixelFormat(DeviceContext* dc, const PixelFormatDescriptor& request)
{
    if (GlFaultSimulated(GlFault::ChoosePixelFormat) || !Handle(dc))
        return 0;
    const PIXELFORMATDESCRIPTOR pfd = ToWindows(request);
    return ::ChoosePixelFormat(dc->dc, &pfd);
}

int DescribePixelFormat(DeviceContext* dc, int index, PixelFormatDescriptor* out)
{
    if (GlFaultSimulated(GlFault::DescribePixelFormat) || !Handle(dc))
        return 0;
    PIXELFORMATDESCRIPTOR pfd = {};
    const int count = ::DescribePixelFormat(dc->dc, index, sizeof pfd, &pfd);
    if (count != 0 && out)
        *out = FromWindows(pfd);
    return count;
}

bool SetPixelFormat(DeviceContext* dc, int index, const PixelFormatDescriptor& descriptor)
{
    if (GlFaultSimulated(GlFault::SetPixelFormat) || !Handle(dc))
        return false;
    const PIXELFORMATDESCRIPTOR pfd = ToWindows(descriptor);
    return ::SetPixelFormat(dc->dc, index, &pfd) != FALSE;
}

RenderContext* CreateContext(DeviceContext* dc)
{
    if (GlFaultSimulated(GlFault::CreateContext) || !Handle(dc))
        return nullptr;
    HGLRC context = wglCreateContext(dc->dc);
    return context ? new RenderContext{context} : nullptr;
}

bool MakeCurrent(DeviceContext* dc, RenderContext* rc)
{
    if (!rc)
        return wglMakeCurrent(nullptr, nullptr) != FALSE;
    if (GlFaultSimulated(GlFault::MakeCurrent) || !Handle(dc))
        return false;
    return wglMakeCurrent(dc->dc, rc->context) != FALSE;
}

void DeleteContext(RenderContext* rc)
{
    if (!rc)
        return;
    wglDeleteContext(rc->context);
    delete rc;
}

bool SwapBuffers(DeviceContext* dc)
{
    return Handle(dc) && ::SwapBuffers(dc->dc) != FALSE;
}

namespace {
using SwapIntervalFunction = BOOL(WINAPI*)(int);

// WGL_EXT_swap_control is an extension of the current context's driver: it is asked for
// by name, and only where the driver lists it.
SwapIntervalFunction SwapIntervalExtension()
{
    using ExtensionsString = const char*(WINAPI*)();
    const auto extensions = reinterpret_cast<ExtensionsString>(
        reinterpret_cast<void*>(wglGetProcAddress("wglGetExtensionsStringEXT")));
    const char* names = extensions ? extensions() : nullptr;
    if (!names || !std::strstr(names, "WGL_EXT_swap_control"))
        return nullptr;
    return reinterpret_cast<SwapIntervalFunction>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
}

// Seconds for three swaps of a black frame, each waited for.
double TimeSwaps(HDC dc)
{
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 1);
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < 3; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        ::SwapBuffers(dc);
        glFinish();
    }
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}
}  // namespace

// Some drivers take the interval and still do not wait (Wine on a display without a
// refresh, or waiting switched off in the driver's settings), and the game would run
// unpaced: three swaps are timed without and with the interval, and swaps that do not
// get slower count as a refusal.
bool SetSwapInterval(int interval)
{
    HDC dc = wglGetCurrentDC();
    const SwapIntervalFunction swapInterval = dc ? SwapIntervalExtension() : nullptr;
    if (!swapInterval)
        return false;
    if (interval <= 0)
        return swapInterval(interval) != FALSE;
    if (!swapInterval(0))
        return false;
    const double free = TimeSwaps(dc);
    if (!swapInterval(interval))
        return false;
    // Three swaps at even 240 Hz take 12 ms more than without waiting.
    if (TimeSwaps(dc) > 2 * free + 0.004)
        return true;
    swapInterval(0);
    return false;
}

}  // namespace plat
