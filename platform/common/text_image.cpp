/*
 * Works on pixels the caller owns: text goes cell by cell into glyphs and glyphs pixel by pixel,
 * with one bounds test shared by the drawing and the pixel read, while the fill writes width times
 * height words in one run.
 */
#include "text_image.h"

#include <algorithm>
#include <cstddef>

#include "font7x14.h"

namespace plat {

namespace {

bool Inside(const TextImage& image, int x, int y)
{
    return image.pixels && x >= 0 && y >= 0 && x < image.width && y < image.height;
}

void DrawGlyph(const TextImage& image, int left, int top, unsigned char character, uint32_t textColour,
               uint32_t backColour)
{
    for (int row = 0; row < Font7x14Height; ++row) {
        const uint8_t bits = Font7x14[character][row];
        for (int column = 0; column < Font7x14Width; ++column) {
            const int x = left + column, y = top + row;
            if (!Inside(image, x, y))
                continue;
            // The leftmost column is the highest bit used: at a width of 7, column 0 reads bit 6
            // and column 6 reads bit 0.
            const bool lit = (bits >> (Font7x14Width - 1 - column)) & 1;
            image.pixels[static_cast<size_t>(y) * image.width + x] = (lit ? textColour : backColour) & 0xFFFFFF;
        }
    }
}

}  // namespace

void TextImageFill(const TextImage& image, uint32_t colour)
{
    if (image.pixels)
        std::fill_n(image.pixels, static_cast<size_t>(image.width) * image.height, colour & 0xFFFFFF);
}

void TextImageDraw(const TextImage& image, int x, int y, std::string_view text, uint32_t textColour,
                   uint32_t backColour)
{
    // Taken as unsigned, so that a byte from 0x80 up indexes the font table forwards and not with
    // a negative number.
    for (unsigned char character : text) {
        DrawGlyph(image, x, y, character, textColour, backColour);
        x += Font7x14Width;
    }
}

uint32_t TextImagePixel(const TextImage& image, int x, int y)
{
    return Inside(image, x, y) ? image.pixels[static_cast<size_t>(y) * image.width + x] : 0;
}

int TextImageWidth(std::string_view text)
{
    return static_cast<int>(text.size()) * Font7x14Width;
}

int TextImageHeight()
{
    return Font7x14Height;
}

}  // namespace plat
