// The form's image: a DIB section drawn with the built-in 7 x 14 font and put on the
// screen by BitBlt when the window paints.
#include <algorithm>

#include "font7x14.h"
#include "internal.h"

namespace plat {

namespace {
void PutPixel(Form* form, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < form->imageWidth && y < form->imageHeight)
        form->pixels[static_cast<size_t>(y) * form->imageWidth + x] = colour & 0xFFFFFF;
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
    if (!form->pixels)
        return;
    GdiFlush();
    std::fill_n(form->pixels, static_cast<size_t>(form->imageWidth) * form->imageHeight, colour & 0xFFFFFF);
}

void CanvasTextOut(Form* form, int x, int y, std::string_view text, uint32_t textColour, uint32_t backColour)
{
    if (!form->pixels)
        return;
    GdiFlush();  // GDI may still be reading the image for a BitBlt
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
    if (!form->pixels || x < 0 || y < 0 || x >= form->imageWidth || y >= form->imageHeight)
        return 0;
    GdiFlush();
    return form->pixels[static_cast<size_t>(y) * form->imageWidth + x];
}

void FormRepaint(Form* form)
{
    InvalidateRect(form->window, nullptr, FALSE);
    UpdateWindow(form->window);
}

}  // namespace plat
