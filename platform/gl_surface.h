// An OpenGL drawing surface on a form, in the shape of the Windows device context,
// pixel format and rendering context.
#pragma once

namespace plat {

struct Form;
struct DeviceContext;
struct RenderContext;

constexpr unsigned PfdDrawToWindow = 0x04;
constexpr unsigned PfdSupportOpenGL = 0x20;
constexpr unsigned PfdDoubleBuffer = 0x01;
constexpr int PfdTypeRGBA = 0;
constexpr int PfdMainPlane = 0;

struct PixelFormatDescriptor {
    unsigned short size = 40;
    unsigned short version = 1;
    unsigned flags = 0;
    int pixelType = PfdTypeRGBA;
    int colorBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int layerType = PfdMainPlane;
};

DeviceContext* GetDC(Form* form);
void ReleaseDC(Form* form, DeviceContext* dc);
// Index (from 1) of the best format for the request, 0 when none matches.
int ChoosePixelFormat(DeviceContext* dc, const PixelFormatDescriptor& request);
// Fills out with format index's description; 0 when there is no such format, else the number of formats.
int DescribePixelFormat(DeviceContext* dc, int index, PixelFormatDescriptor* out);
bool SetPixelFormat(DeviceContext* dc, int index, const PixelFormatDescriptor& descriptor);
// Null when no context can be made (also before SetPixelFormat). The new context is not current.
RenderContext* CreateContext(DeviceContext* dc);
// MakeCurrent(nullptr, nullptr) makes no context current.
bool MakeCurrent(DeviceContext* dc, RenderContext* rc);
void DeleteContext(RenderContext* rc);
bool SwapBuffers(DeviceContext* dc);
// Asks for waiting on the display's refresh at each swap; false where the driver refuses.
bool SetSwapInterval(int interval);

}  // namespace plat
