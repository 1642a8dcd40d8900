// The form's image: a DIB section put on the screen by BitBlt when the window paints. The
// drawing is the shared one (common/canvas.cpp).
#include <algorithm>

#include "internal.h"
#include "native.h"

namespace plat {

// GDI may still be reading the image for a BitBlt: let it finish before the pixels change.
TextImage FormImage(const Form* form)
{
    if (form->pixels)
        GdiFlush();
    return {form->pixels, form->imageWidth, form->imageHeight};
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

void FormRepaint(Form* form)
{
    InvalidateRect(form->window, nullptr, FALSE);
    UpdateWindow(form->window);
}

}  // namespace plat
