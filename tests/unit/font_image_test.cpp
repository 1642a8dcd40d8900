/*
 * Checks how a font picture of 7 x 14 cells, 16 to a row, becomes RGBA glyphs and how those become
 * the image of a text. Each conversion test paints a FontPicture, runs GlyphsFromPicture on its
 * bitmap and reads the result back from FontGlyphs, which the tests share. ComposeTextImage draws
 * from the same glyphs, so its colour test converts a picture first.
 */
#include <gtest/gtest.h>

#include "Zandor_font.h"
#include "bitmap.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A font picture of 112 x 224, black but for the pixels set.
class FontPicture {
public:
    FontPicture(int width = 112, int height = 224)
    {
        bitmap.width = width;
        bitmap.height = height;
        // Zeroed pixels matter: black has brightness 0, so whatever a test leaves unset comes out
        // fully transparent.
        bitmap.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    }
    // Pixel (x, y) of the cell of code, y from the top of the cell.
    void Set(int code, int x, int y, Rgb colour)
    {
        // 'A' is 65, column 1 of row 4, so its cell starts at pixel (7, 56). Nothing checks the
        // range: the cell has to lie within the bitmap.
        const int px = 7 * (code % 16) + x;
        const int py = 14 * (code / 16) + y;
        uint8_t* p = &bitmap.rgb[(static_cast<size_t>(py) * bitmap.width + px) * 3];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
    }
    void Fill(int code, Rgb colour)
    {
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 7; ++x)
                Set(code, x, y, colour);
    }
    plat::Bitmap bitmap;
};

std::vector<int> Glyph(int code, int row, int column)
{
    const uint8_t* p = FontGlyphs[code][row][column];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<int> ImagePixel(const std::vector<uint8_t>& image, size_t width, int x, int y)
{
    const uint8_t* p = &image[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(GlyphsFromPicture, AlphaIsBrightnessAndRowsRunBottomFirst)
{
    FontPicture font;
    font.Set('A', 0, 0, {30, 60, 91});      // top-left of the cell
    font.Set('A', 6, 13, {255, 255, 254});  // bottom-right
    font.Fill(255, {200, 200, 200});
    GlyphsFromPicture(font.bitmap);

    // The cell's top row is glyph row 13. Alpha is the mean of the channels: 181 / 3 rounds down
    // to 60.
    EXPECT_EQ(Glyph('A', 13, 0), (std::vector<int>{30, 60, 91, 60}));
    EXPECT_EQ(Glyph('A', 0, 6), (std::vector<int>{255, 255, 254, 254}));  // (764 / 3) rounds down
    EXPECT_EQ(Glyph('A', 0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Glyph(255, 0, 0), (std::vector<int>{200, 200, 200, 200}));  // the bottom-right cell
    EXPECT_EQ(Glyph(255, 13, 6), (std::vector<int>{200, 200, 200, 200}));
    EXPECT_EQ(Glyph(254, 5, 3), (std::vector<int>{0, 0, 0, 0}));
}

TEST(GlyphsFromPicture, SmallerPictureLeavesMissingCellsTransparent)
{
    FontPicture font(14, 14);  // only codes 0 and 1 are in the picture
    font.Fill(1, {90, 90, 90});
    GlyphsFromPicture(font.bitmap);
    EXPECT_EQ(Glyph(1, 7, 3), (std::vector<int>{90, 90, 90, 90}));
    EXPECT_EQ(Glyph(2, 7, 3), (std::vector<int>{0, 0, 0, 0}));
    // Code 255 may still hold the grey of the test before, so cells outside the picture must be
    // cleared, not skipped.
    EXPECT_EQ(Glyph(255, 7, 3), (std::vector<int>{0, 0, 0, 0}));
}

TEST(ComposeTextImage, LaysGlyphsSideBySideTintedByTheColour)
{
    FontPicture font;
    font.Fill('x', {128, 128, 128});
    font.Set('y', 2, 13, {255, 255, 255});  // the lowest row of 'y'
    GlyphsFromPicture(font.bitmap);

    // Red is the lowest byte of the colour, blue the third.
    const uint32_t red = 0x0000FF;
    const std::vector<uint8_t> image = ComposeTextImage("xy x", red);
    const size_t width = 7 * 4;
    // Stops here on a wrong size, since the reads below index the image unchecked.
    ASSERT_EQ(image.size(), width * 14 * 4);
    EXPECT_EQ(ImagePixel(image, width, 0, 0), (std::vector<int>{128, 0, 0, 128}));
    EXPECT_EQ(ImagePixel(image, width, 6, 13), (std::vector<int>{128, 0, 0, 128}));
    // The image too starts with its bottom row, so the lowest row of 'y' is at 0.
    EXPECT_EQ(ImagePixel(image, width, 7 + 2, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(ImagePixel(image, width, 7 + 2, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ImagePixel(image, width, 14 + 3, 5), (std::vector<int>{0, 0, 0, 0}));  // the blank cell
    EXPECT_EQ(ImagePixel(image, width, 21, 0), (std::vector<int>{128, 0, 0, 128}));

    const std::vector<uint8_t> mixed = ComposeTextImage("x", 0x4080C0);  // red C0, green 80, blue 40
    // Each channel is scaled by its tint, 128 * 192 / 255 giving 96 for red, while alpha stays
    // 128.
    EXPECT_EQ(ImagePixel(mixed, 7, 0, 0), (std::vector<int>{96, 64, 32, 128}));
    const std::vector<uint8_t> black = ComposeTextImage("x", 0);
    EXPECT_EQ(ImagePixel(black, 7, 3, 3), (std::vector<int>{0, 0, 0, 128}));
}

TEST(ComposeTextImage, EmptyTextGivesNoImageAndLongTextIsCut)
{
    EXPECT_TRUE(ComposeTextImage("", 0xFFFFFF).empty());
    // Only 256 of the 300 characters are laid out.
    EXPECT_EQ(ComposeTextImage(std::string(300, 'x'), 0).size(), 7u * 256 * 14 * 4);
}
