// Arbitrary bytes as the font picture Font.bmp. The loader refuses it naming the file, or
// the 256 glyphs are cut from its 16 x 16 cells of 7 x 14 pixels: each pixel's colour as
// in the picture, its alpha its brightness, and transparent black beyond the picture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Zandor_font.h"
#include "bitmap.h"
#include "fuzz_game.h"

namespace {

// Not instrumented: the fuzzer's time goes to the loader, not to this check of every pixel.
__attribute__((no_sanitize("coverage"))) void CheckGlyphs(const plat::Bitmap& picture)
{
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < GlyphHeight; ++y)
            for (int x = 0; x < GlyphWidth; ++x) {
                const uint8_t* glyph = FontGlyphs[code][GlyphHeight - 1 - y][x];
                const int px = GlyphWidth * (code % 16) + x, py = GlyphHeight * (code / 16) + y;
                if (px >= picture.width || py >= picture.height) {
                    if (glyph[0] || glyph[1] || glyph[2] || glyph[3])
                        FuzzFail("a glyph pixel beyond the picture that is not transparent black");
                    continue;
                }
                const uint8_t* rgb = &picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3];
                if (glyph[0] != rgb[0] || glyph[1] != rgb[1] || glyph[2] != rgb[2])
                    FuzzFail("a glyph pixel of another colour than the picture's");
                if (glyph[3] != (rgb[0] + rgb[1] + rgb[2]) / 3)
                    FuzzFail("a glyph pixel whose alpha is not its brightness");
            }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = "Data/Font.bmp";
    plat::Bitmap picture;
    try {
        picture = plat::LoadBitmapMemory(data, size, name);
    } catch (const plat::BitmapError& error) {
        if (std::string(error.what()).find(name) == std::string::npos)
            FuzzFail("a font error that does not name the file");
        return 0;
    }
    GlyphsFromPicture(picture);
    CheckGlyphs(picture);
    return 0;
}
