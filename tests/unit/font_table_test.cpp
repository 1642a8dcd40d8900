// The console font table converted from the misc-fixed 7x14 font at build time.
#include "font7x14.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(int b)
{
    return std::all_of(Font7x14[b], Font7x14[b] + Font7x14Height, [](uint8_t row) { return row == 0; });
}

TEST(FontTable, GlyphRowsTopDownWithColumnZeroInBitSix)
{
    // "A": apex two rows below the top, cross bar on row 7, legs in columns 1 and 6.
    const uint8_t letterA[Font7x14Height] = {0x00, 0x00, 0x18, 0x24, 0x42, 0x42, 0x42,
                                             0x7E, 0x42, 0x42, 0x42, 0x42, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(Font7x14['A'], letterA, sizeof letterA));
    // The descender of "g" reaches the last two rows, below the baseline.
    EXPECT_NE(0, Font7x14['g'][12]);
    EXPECT_NE(0, Font7x14['g'][13]);
    for (int b = 0; b < 256; ++b)
        for (int row = 0; row < Font7x14Height; ++row)
            EXPECT_EQ(0, Font7x14[b][row] & 0x80) << "byte " << b << " spills out of the 7 columns";
}

TEST(FontTable, BytesFollowWindows1252)
{
    struct Case
    {
        int byte;
        bool drawn;
        const char* what;
    };
    const Case cases[] = {
        {0x00, false, "control character"},
        {0x0A, false, "line feed"},
        {0x1F, false, "control character"},
        {0x20, false, "blank"},
        {0x21, true, "exclamation mark"},
        {0x7E, true, "tilde"},
        {0x7F, false, "delete"},
        {0x80, true, "euro sign (U+20AC)"},
        {0x81, false, "undefined in Windows-1252"},
        {0x8A, true, "S with caron (U+0160)"},
        {0x8D, false, "undefined in Windows-1252"},
        {0x8F, false, "undefined in Windows-1252"},
        {0x90, false, "undefined in Windows-1252"},
        {0x93, true, "left double quotation mark (U+201C)"},
        {0x9D, false, "undefined in Windows-1252"},
        {0x9F, true, "Y with diaeresis (U+0178)"},
        {0xA0, false, "no-break space"},
        {0xE9, true, "e with acute"},
        {0xFF, true, "y with diaeresis"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.drawn, !IsBlank(c.byte)) << "byte 0x" << std::hex << c.byte << ", " << c.what;
}

TEST(FontTable, AccentedLettersDifferFromTheirBase)
{
    const int pairs[][2] = {{0xE9, 'e'}, {0xC4, 'A'}, {0xF1, 'n'}, {0x9A, 's'}};
    for (const auto& pair : pairs) {
        EXPECT_NE(0, std::memcmp(Font7x14[pair[0]], Font7x14[pair[1]], Font7x14Height)) << pair[0];
        // The accent sits above the letter, so the lower rows agree.
        EXPECT_EQ(0, std::memcmp(Font7x14[pair[0]] + 9, Font7x14[pair[1]] + 9, Font7x14Height - 9)) << pair[0];
    }
}

} // namespace
