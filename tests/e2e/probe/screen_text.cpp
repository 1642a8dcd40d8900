// For the end-to-end scripts: text in the game's 7 x 14 font on a grey picture of part of
// the screen. The console draws that font white on black, the heads-up layer black over
// the view: "light" or "dark" says which pixels are the ink.
//   screen_text find <light|dark> <text> < picture.pgm
//     The text is there where every pixel of its box is ink exactly where a glyph has a dot:
//     prints "X Y" of the first place, top-left of the box, and ends with 0; 1 when the text
//     is not there.
//   screen_text read <columns> <rows> < picture.pgm
//     The console's grid of cells from the picture's top-left corner, light on dark: prints
//     each row's characters, "?" for a cell that is no glyph, without the spaces at the end.
// Ends with 2 on bad arguments or a picture that is not a binary 8-bit PGM.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "font7x14.h"

namespace {

constexpr int LargestSide = 8192;
constexpr int InkLevel = 128;  // grey levels at or above are light, below dark

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> grey;
};

// The header's next number, after white space and comments; -1 when there is none.
int HeaderNumber(std::istream& in)
{
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            in.get();
        } else {
            break;
        }
    }
    int value = -1;
    if (!(in >> value) || value < 0 || value > LargestSide)
        return -1;
    return value;
}

bool ReadPicture(std::istream& in, Picture& picture)
{
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '5')
        return false;
    picture.width = HeaderNumber(in);
    picture.height = HeaderNumber(in);
    const int depth = HeaderNumber(in);
    if (picture.width <= 0 || picture.height <= 0 || depth != 255 || !std::isspace(in.get()))
        return false;
    picture.grey.resize(static_cast<size_t>(picture.width) * picture.height);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(picture.grey.data()),
                                     static_cast<std::streamsize>(picture.grey.size())));
}

bool Dot(const std::string& text, int x, int y)
{
    const unsigned char code = static_cast<unsigned char>(text[x / Font7x14Width]);
    return Font7x14[code][y] >> (Font7x14Width - 1 - x % Font7x14Width) & 1;
}

bool TextAt(const Picture& picture, const std::string& text, bool lightInk, int left, int top)
{
    const int width = Font7x14Width * static_cast<int>(text.size());
    for (int y = 0; y < Font7x14Height; ++y) {
        const uint8_t* row = &picture.grey[static_cast<size_t>(top + y) * picture.width + left];
        for (int x = 0; x < width; ++x)
            if (((row[x] >= InkLevel) == lightInk) != Dot(text, x, y))
                return false;
    }
    return true;
}

int Find(const Picture& picture, const std::string& text, bool lightInk)
{
    const int width = Font7x14Width * static_cast<int>(text.size());
    for (int top = 0; top + Font7x14Height <= picture.height; ++top)
        for (int left = 0; left + width <= picture.width; ++left)
            if (TextAt(picture, text, lightInk, left, top)) {
                std::printf("%d %d\n", left, top);
                return 0;
            }
    return 1;
}

using Cell = std::array<uint8_t, Font7x14Height>;

// Each glyph's dots to its character; where glyphs look alike, the lowest code (the space
// before the other blank ones). The codes below the space have no glyph.
std::map<Cell, char> GlyphCharacters()
{
    std::map<Cell, char> characters;
    for (int code = 255; code >= ' '; --code) {
        Cell cell;
        std::copy(Font7x14[code], Font7x14[code] + Font7x14Height, cell.begin());
        characters[cell] = static_cast<char>(code);
    }
    return characters;
}

void Read(const Picture& picture, int columns, int rows)
{
    const std::map<Cell, char> characters = GlyphCharacters();
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            Cell cell{};
            for (int y = 0; y < Font7x14Height; ++y)
                for (int x = 0; x < Font7x14Width; ++x) {
                    const size_t at = static_cast<size_t>(row * Font7x14Height + y) * picture.width +
                                      static_cast<size_t>(column * Font7x14Width + x);
                    if (picture.grey[at] >= InkLevel)
                        cell[y] = static_cast<uint8_t>(cell[y] | 1 << (Font7x14Width - 1 - x));
                }
            const auto found = characters.find(cell);
            line += found == characters.end() ? '?' : found->second;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

// A count of cells from 1 up to what fits in the largest picture; 0 when it is not one.
int CellCount(const std::string& text, int cellSide)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int count = std::stoi(text);
    return count * cellSide <= LargestSide ? count : 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: screen_text find <light|dark> <text> < picture.pgm\n"
                         "       screen_text read <columns> <rows> < picture.pgm\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[1] : "";
    const std::string first = argc == 4 ? argv[2] : "", second = argc == 4 ? argv[3] : "";
    const bool finding = mode == "find" && (first == "light" || first == "dark") && !second.empty() &&
                         second.size() <= LargestSide / Font7x14Width;
    const int columns = CellCount(first, Font7x14Width), rows = CellCount(second, Font7x14Height);
    if (!finding && !(mode == "read" && columns > 0 && rows > 0))
        return Usage();
    Picture picture;
    if (!ReadPicture(std::cin, picture)) {
        std::fprintf(stderr, "screen_text: the input is not a binary 8-bit PGM picture\n");
        return 2;
    }
    if (finding)
        return Find(picture, second, first == "light");
    if (picture.width < columns * Font7x14Width || picture.height < rows * Font7x14Height) {
        std::fprintf(stderr, "screen_text: the picture is smaller than %d x %d cells\n", columns, rows);
        return 2;
    }
    Read(picture, columns, rows);
    return 0;
}
