// The console's image: fill, text in the built-in 7 x 14 font, text metrics.
#include "display_fixture.h"
#include "font7x14.h"
#include "testing.h"

namespace {

using Canvas = DisplayTest;

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Black = 0x000000;

TEST_F(Canvas, TextIsDrawnCellByCellFromTheFont)
{
    plat::Form* console = MakeConsole();
    constexpr uint32_t Fill = 0x203040;
    plat::CanvasFill(console, Fill);
    // Column 3 and row 2 of the text grid, so pixel (21, 28).
    const int left = 3 * 7, top = 2 * 14;
    plat::CanvasTextOut(console, left, top, "AB", White, Black);

    bool anyWhite = false;
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 7; ++x) {
                // A font row keeps its leftmost pixel in bit 6 and its rightmost in bit 0, so x =
                // 0 shifts by 6. The cast keeps the table index from going negative where char is
                // signed.
                const bool lit = (Font7x14[static_cast<unsigned char>("AB"[c])][y] >> (6 - x)) & 1;
                const uint32_t pixel = plat::CanvasPixel(console, left + 7 * c + x, top + y);
                ASSERT_EQ(pixel, lit ? White : Black) << "character " << c << " at " << x << ", " << y;
                anyWhite |= pixel == White;
            }
    // White pixels are expected according to the font table itself: if the glyph has any bit set,
    // some must have been drawn.
    bool fontHasA = false;
    for (uint8_t row : Font7x14['A'])
        fontHasA |= row != 0;
    EXPECT_EQ(anyWhite, fontHasA);
    // Around the text the fill is untouched.
    EXPECT_EQ(plat::CanvasPixel(console, left - 1, top), Fill);
    // The two cells cover x from left to left + 13 and y from top to top + 13; these probes sit
    // one pixel outside.
    EXPECT_EQ(plat::CanvasPixel(console, left + 14, top + 13), Fill);
    EXPECT_EQ(plat::CanvasPixel(console, left, top + 14), Fill);
    EXPECT_EQ(plat::CanvasPixel(console, left, top - 1), Fill);
}

// The console's image is 420 x 448. The first text starts at (417, 443), leaving 3 columns and 5
// rows of its first cell inside; the second starts at (-4, -9), so pixel (0, 0) is column 4, row 9
// of its cell.
TEST_F(Canvas, TextBeyondTheImageIsClipped)
{
    plat::Form* console = MakeConsole();
    plat::CanvasFill(console, Black);
    // Blanks: only their background shows, whatever the glyphs.
    plat::CanvasTextOut(console, 60 * 7 - 3, 32 * 14 - 5, "  ", White, 0x00FF00);
    plat::CanvasTextOut(console, -4, -9, " ", White, 0x00FF00);
    EXPECT_EQ(plat::CanvasPixel(console, 60 * 7 - 1, 32 * 14 - 1), 0x00FF00u);
    EXPECT_EQ(plat::CanvasPixel(console, 0, 0), 0x00FF00u);
    EXPECT_EQ(plat::CanvasPixel(console, 60 * 7, 0), 0u) << "outside the image reads as 0";
}

TEST(CanvasText, MetricsAreThoseOfTheFixedPitchFont)
{
    EXPECT_EQ(plat::CanvasTextWidth("A"), 7);
    EXPECT_EQ(plat::CanvasTextWidth(std::string(60, 'x')), 420);
    EXPECT_EQ(plat::CanvasTextWidth(""), 0);
    EXPECT_EQ(plat::CanvasTextHeight("A"), 14);
}

TEST_F(Canvas, ImageFollowsTheClientSize)
{
    plat::Form* console = MakeConsole();
    // Two cells by two: the last pixel is (13, 27), and x = 14 is already outside and reads as 0.
    plat::FormSetClientSize(console, 14, 28);
    plat::CanvasFill(console, White);
    EXPECT_EQ(plat::CanvasPixel(console, 13, 27), White);
    EXPECT_EQ(plat::CanvasPixel(console, 14, 0), 0u);
    // Showing and repainting at the new size has no result to compare; it only has to run through.
    plat::FormShow(console);
    plat::FormRepaint(console);
}

}  // namespace
