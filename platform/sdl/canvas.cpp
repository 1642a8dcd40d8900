// The form's image in memory, copied to the window through its window surface
// (never a renderer: see app.cpp). The drawing is the shared one (common/canvas.cpp).
#include <algorithm>

#include "internal.h"
#include "native.h"

namespace plat {

TextImage FormImage(const Form* form)
{
    return {const_cast<uint32_t*>(form->image.data()), form->imageWidth, form->imageHeight};
}

void ResizeImage(Form* form, int width, int height)
{
    if (form->openGL)
        return;
    form->imageWidth = std::max(width, 0);
    form->imageHeight = std::max(height, 0);
    form->image.assign(static_cast<size_t>(form->imageWidth) * form->imageHeight, 0);
}

void FormRepaint(Form* form)
{
    if (form->image.empty() || !FormVisible(form))
        return;  // showing the form paints it
    SDL_Surface* surface = SDL_GetWindowSurface(form->window);
    if (!surface)
        return;
    const int width = std::min(form->imageWidth, surface->w);
    const int height = std::min(form->imageHeight, surface->h);
    // 0xRRGGBB words are ARGB8888 with an alpha the window ignores.
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, form->image.data(), form->imageWidth * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    SDL_UpdateWindowSurface(form->window);
}

}  // namespace plat
