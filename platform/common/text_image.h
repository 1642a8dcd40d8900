// The console's picture as both implementations keep it: words of 0xRRGGBB, row 0 at
// the top, drawn with the built-in 7 x 14 font. Only the way to the screen differs.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {

struct TextImage {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
};

void TextImageFill(const TextImage& image, uint32_t colour);
// Each byte of text is one Windows-1252 character cell; what falls outside is clipped.
void TextImageDraw(const TextImage& image, int x, int y, std::string_view text, uint32_t textColour,
                   uint32_t backColour);
// 0 outside the image.
uint32_t TextImagePixel(const TextImage& image, int x, int y);
int TextImageWidth(std::string_view text);
int TextImageHeight();

}  // namespace plat
