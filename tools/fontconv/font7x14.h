// The 7 x 14 fixed-pitch font built into the program, one glyph per Windows-1252 byte.
// Row 0 is the top pixel row; bit (6 - x) of a row is the pixel in column x.
// A byte with no glyph in the font is all zero.
#pragma once
#include <cstdint>

constexpr int Font7x14Width = 7;
constexpr int Font7x14Height = 14;
extern const uint8_t Font7x14[256][Font7x14Height];
