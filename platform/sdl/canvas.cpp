// The form's image in memory, drawn with the built-in 7 x 14 font and copied to the
// window through its window surface (never a renderer: see app.cpp).
#include <algorithm>

#include "font7x14.h"
#include "internal.h"

namespace plat {

namespace {
void PutPixel(Form* form, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < form->imageWidth && y < form->imageHeight)
        form->image[static_cast<size_t>(y) * form->imageWidth + x] = colour & 0xFFFFFF;
}

void DrawGlyph(Form* form, int left, int top, unsigned char character, uint32_t textColour, uint32_t backColour)
{
    for (int row = 0; row < Font7x14Height; ++row) {
        const uint8_t bits = Font7x14[character][row];
        for (int column = 0; column < Font7x14Width; ++column) {
            const bool lit = (bits >> (Font7x14Width - 1 - column)) & 1;
            PutPixel(form, left + column, top + row, lit ? textColour : backColour);
        }
    }
}
}  // namespace

void CanvasFill(Form* form, uint32_t colour)
{
    std::fill(form->image.begin(), form->image.end(), colour & 0xFFFFFF);
}

void CanvasTextOut(Form* form, int x, int y, std::string_view text, uint32_t textColour, uint32_t backColour)
{
    for (unsigned char character : text) {
        DrawGlyph(form, x, y, character, textColour, backColour);
        x += Font7x14Width;
    }
}

int CanvasTextWidth(std::string_view text)
{
    return static_cast<int>(text.size()) * Font7x14Width;
}

int CanvasTextHeight(std::string_view)
{
    return Font7x14Height;
}

uint32_t CanvasPixel(const Form* form, int x, int y)
{
    if (x < 0 || y < 0 || x >= form->imageWidth || y >= form->imageHeight)
        return 0;
    return form->image[static_cast<size_t>(y) * form->imageWidth + x];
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
