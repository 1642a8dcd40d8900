// The heads-up bitmap font: 256 glyphs of 7 x 14 read from Data/Font.bmp, drawn as tinted lines.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace plat {
struct Bitmap;
}

constexpr int GlyphWidth = 7;
constexpr int GlyphHeight = 14;
constexpr int MaxTextLength = 256;

// Glyph g, row 0 = the cell's lowest pixel row, 4 bytes (R, G, B, alpha = brightness) a pixel.
extern uint8_t FontGlyphs[256][GlyphHeight][GlyphWidth][4];

void LoadFont();
// Fills FontGlyphs from a font picture of at least 112 x 224.
void GlyphsFromPicture(const plat::Bitmap& picture);
// The RGBA line image DrawFontText sends: 7 * length wide, 14 high, rows bottom first;
// text beyond MaxTextLength characters is cut. Colour is 0xBBGGRR and multiplies the glyph.
std::vector<uint8_t> ComposeTextImage(std::string_view text, uint32_t colour);
// Draws the line with its lower-left corner at raster position (x, y, z); empty text draws nothing.
void DrawFontText(std::string_view text, float x, float y, float z, uint32_t colour);

// An RGBA picture, rows bottom first, to be drawn with its lower-left corner at raster position
// (x, y, z); batch says which pictures may share one glDrawPixels.
struct HeadsUpImage {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    float x = 0, y = 0, z = 0;
    int batch = 0;
};
// The heads-up line image of a text.
HeadsUpImage TextImage(std::string_view text, float x, float y, float z, uint32_t colour, int batch);
// Each picture as its own glDrawPixels, in order.
void DrawImagesOneByOne(const std::vector<HeadsUpImage>& images);
// The same pixels, each batch composed into one picture: where two pictures meet, the one
// drawn first keeps the pixel, as the depth test does with pictures at the same depth. Batches
// that would touch are drawn as one; a picture between pixels is drawn on its own, and when
// it touches another, every picture is.
void DrawImagesInBatches(const std::vector<HeadsUpImage>& images);
