// The Windows device context, pixel format and rendering context over an SDL GL window.
// The window's visual is fixed when the form is made, so it offers exactly one format.
#include "gl_surface.h"

#include "internal.h"
#include "native.h"
#include "testing.h"

namespace plat {

struct RenderContext {
    SDL_GLContext context = nullptr;
};

namespace {
int FormatCount(const DeviceContext* dc)
{
    return dc && dc->form->openGL ? 1 : 0;
}
}  // namespace

DeviceContext* GetDC(Form* form)
{
    return form ? &form->dc : nullptr;
}

void ReleaseDC(Form*, DeviceContext*) {}

int ChoosePixelFormat(DeviceContext* dc, const PixelFormatDescriptor&)
{
    if (GlFaultSimulated(GlFault::ChoosePixelFormat))
        return 0;
    return FormatCount(dc);  // the window's one format is the best there is
}

int DescribePixelFormat(DeviceContext* dc, int index, PixelFormatDescriptor* out)
{
    const int count = FormatCount(dc);
    if (GlFaultSimulated(GlFault::DescribePixelFormat) || index < 1 || index > count)
        return 0;
    if (out) {
        *out = PixelFormatDescriptor{};
        out->flags = PfdDrawToWindow | PfdSupportOpenGL | PfdDoubleBuffer;
        out->colorBits = 24;
        out->depthBits = dc->form->depthBits;
    }
    return count;
}

bool SetPixelFormat(DeviceContext* dc, int index, const PixelFormatDescriptor&)
{
    if (GlFaultSimulated(GlFault::SetPixelFormat) || index < 1 || index > FormatCount(dc))
        return false;
    dc->pixelFormat = index;
    return true;
}

RenderContext* CreateContext(DeviceContext* dc)
{
    if (GlFaultSimulated(GlFault::CreateContext) || !dc || dc->pixelFormat == 0)
        return nullptr;
    // SDL makes the new context current; a Windows context waits for MakeCurrent.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(dc->form->window);
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (!context)
        return nullptr;
    return new RenderContext{context};
}

bool MakeCurrent(DeviceContext* dc, RenderContext* rc)
{
    if (!rc)
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    if (GlFaultSimulated(GlFault::MakeCurrent) || !dc || dc->pixelFormat == 0)
        return false;
    return SDL_GL_MakeCurrent(dc->form->window, rc->context) == 0;
}

void DeleteContext(RenderContext* rc)
{
    if (!rc)
        return;
    SDL_GL_DeleteContext(rc->context);
    delete rc;
}

bool SwapBuffers(DeviceContext* dc)
{
    if (!dc || dc->pixelFormat == 0)
        return false;
    SDL_GL_SwapWindow(dc->form->window);
    return true;
}

bool SetSwapInterval(int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

}  // namespace plat
