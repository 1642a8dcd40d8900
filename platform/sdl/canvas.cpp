// The form's image in memory, copied to the window through its window surface
// (never a renderer: see app.cpp).
#include <algorithm>

#include "internal.h"
#include "text_image.h"

namespace plat {

namespace {
TextImage ImageOf(const Form* form)
{
    return {const_cast<uint32_t*>(form->image.data()), form->imageWidth, form->imageHeight};
}
}  // namespace

void CanvasFill(Form* form, uint32_t colour)
{
    TextImageFill(ImageOf(form), colour);
}

void CanvasTextOut(Form* form, int x, int y, std::string_view text, uint32_t textColour, uint32_t backColour)
{
    TextImageDraw(ImageOf(form), x, y, text, textColour, backColour);
}

int CanvasTextWidth(std::string_view text)
{
    return TextImageWidth(text);
}

int CanvasTextHeight(std::string_view)
{
    return TextImageHeight();
}

uint32_t CanvasPixel(const Form* form, int x, int y)
{
    return TextImagePixel(ImageOf(form), x, y);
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
