// The heads-up bitmap font: 256 glyphs cut from a 16 x 16 grid of 7 x 14 cells in
// Data/Font.bmp, each glyph's alpha its brightness. A line of text is composed into one
// tinted image and drawn with glDrawPixels; nothing is kept between lines.
#include "Zandor_font.h"

#include <GL/gl.h>
#include <algorithm>

#include "Zandor_main.h"
#include "bitmap.h"

uint8_t FontGlyphs[256][GlyphHeight][GlyphWidth][4];

void GlyphsFromPicture(const plat::Bitmap& picture)
{
    for (int code = 0; code < 256; ++code) {
        const int left = GlyphWidth * (code % 16);
        const int top = GlyphHeight * (code / 16);
        for (int y = 0; y < GlyphHeight; ++y) {
            for (int x = 0; x < GlyphWidth; ++x) {
                uint8_t* pixel = FontGlyphs[code][GlyphHeight - 1 - y][x];
                const int px = left + x;
                const int py = top + y;
                // A picture smaller than the grid leaves the missing cells transparent black.
                if (px >= picture.width || py >= picture.height) {
                    std::fill(pixel, pixel + 4, 0);
                    continue;
                }
                const uint8_t* rgb = &picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3];
                pixel[0] = rgb[0];
                pixel[1] = rgb[1];
                pixel[2] = rgb[2];
                pixel[3] = static_cast<uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
            }
        }
    }
}

void LoadFont()
{
    GlyphsFromPicture(plat::LoadBitmapFile(DataFile("Font.bmp")));
}

std::vector<uint8_t> ComposeTextImage(std::string_view text, uint32_t colour)
{
    const size_t length = std::min(text.size(), static_cast<size_t>(MaxTextLength));
    const size_t width = GlyphWidth * length;
    const unsigned tint[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    std::vector<uint8_t> image(width * GlyphHeight * 4);
    for (size_t i = 0; i < length; ++i) {
        const auto& glyph = FontGlyphs[static_cast<unsigned char>(text[i])];
        for (int k = 0; k < GlyphHeight; ++k) {
            for (int j = 0; j < GlyphWidth; ++j) {
                uint8_t* out = &image[(k * width + GlyphWidth * i + j) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>(glyph[k][j][c] * tint[c] / 255);
                out[3] = glyph[k][j][3];
            }
        }
    }
    return image;
}

void DrawFontText(std::string_view text, float x, float y, float z, uint32_t colour)
{
    if (text.empty())
        return;
    const std::vector<uint8_t> image = ComposeTextImage(text, colour);
    glRasterPos3f(x, y, z);
    glDrawPixels(static_cast<GLsizei>(image.size() / 4 / GlyphHeight), GlyphHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.data());
}
