// Windows bitmaps through the system's loaders: the formats the game's pictures come in,
// read the same from a file and from memory, and the files that must be refused with
// the file and the reason, before Windows reads past what is there.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "bitmap.h"
#include "internal.h"

namespace {

// Builds small bitmap files byte by byte in a string and hands them to both plat loaders, so no
// picture file has to lie beside the tests. PutLE writes the little-endian header fields, Bmp
// assembles header, palette and rows, and Claiming patches the size afterwards. Pixel is the one
// source of colour, used both to write the files and to check what comes back. BitmapTest takes
// the loader as its parameter, so its two tests run once through a temporary file and once through
// a buffer.
void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Rgb {
    uint8_t r, g, b;
};

// A 2 x 2 picture: red, green on the top row, blue, white below.
Rgb Pixel(int x, int y)
{
    static const Rgb pixels[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
    return pixels[y][x];
}

// A bitmap file of the 2 x 2 picture at 24 or 8 bits per pixel, stored bottom-up or top-down.
std::string Bmp(int bits, bool topDown)
{
    const int width = 2, height = 2;
    // Rows are padded to whole 4-byte units: at 24 bits (48 + 31) / 32 * 4 = 8 bytes, at 8 bits
    // (16 + 31) / 32 * 4 = 4.
    const int stride = (width * bits + 31) / 32 * 4;
    const int palette = bits == 8 ? 4 : 0;
    std::string out = "BM";
    PutLE(out, 54 + palette * 4 + stride * height, 4);
    PutLE(out, 0, 4);
    PutLE(out, 54 + palette * 4, 4);
    PutLE(out, 40, 4);
    PutLE(out, width, 4);
    // A negative height marks the rows as stored top row first; -2 goes out as FE FF FF FF.
    PutLE(out, static_cast<uint32_t>(topDown ? -height : height), 4);
    PutLE(out, 1, 2);
    PutLE(out, static_cast<uint32_t>(bits), 2);
    PutLE(out, 0, 4);
    PutLE(out, static_cast<uint32_t>(stride * height), 4);
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, static_cast<uint32_t>(palette), 4);
    PutLE(out, 0, 4);
    for (int i = 0; i < palette; ++i) {
        const Rgb c = Pixel(i % 2, i / 2);
        // The braces append four chars, so the closing zero byte is kept; a C string would end
        // before it.
        out += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), 0};
    }
    for (int row = 0; row < height; ++row) {
        // Bottom-up files begin with the lowest row, so row 0 of the file is y = 1.
        const int y = topDown ? row : height - 1 - row;
        std::string line;
        for (int x = 0; x < width; ++x) {
            const Rgb c = Pixel(x, y);
            // The index follows the palette's order above: pixel (1, 0) is index 1, which holds
            // Pixel(1, 0), green.
            if (bits == 8)
                line.push_back(static_cast<char>(y * 2 + x));
            else
                line += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
        }
        line.resize(stride, '\0');
        out += line;
    }
    return out;
}

// The same header claiming another size, over the 2 x 2 picture's pixels.
std::string Claiming(int width, int height)
{
    std::string out = Bmp(24, false);
    std::string size;
    PutLE(size, static_cast<uint32_t>(width), 4);
    PutLE(size, static_cast<uint32_t>(height), 4);
    // Width lies at offset 18 and height at 22: 14 bytes of file header, then the info header's
    // own 4-byte size.
    out.replace(18, 8, size);
    return out;
}

std::string TempPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    // GetTempPathA fills the folder and returns its length before the string is built; the path
    // ends with a backslash, so the name follows directly.
    return std::string(folder, GetTempPathA(sizeof folder, folder)) + name;
}

// Each case runs through both loaders.
using Loader = std::function<plat::Bitmap(const std::string& bytes, const std::string& name)>;

plat::Bitmap FromFile(const std::string& bytes, const std::string& name)
{
    const std::string path = TempPath(name);
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // loader opens the file. Binary mode keeps a 0x0A byte from becoming two.
    std::ofstream(path, std::ios::binary) << bytes;
    // Deletes the file also when the loader throws, as it does for the refused pictures.
    struct Remover {
        std::string path;
        ~Remover() { std::remove(path.c_str()); }
    } remover{path};
    return plat::LoadBitmapFile(path);
}

plat::Bitmap FromMemory(const std::string& bytes, const std::string& name)
{
    return plat::LoadBitmapMemory(bytes.data(), bytes.size(), name);
}

class BitmapTest : public ::testing::TestWithParam<Loader> {};

TEST_P(BitmapTest, PicturesComeOutAsRgbRowsTopRowFirst)
{
    for (int bits : {24, 8})
        for (bool topDown : {false, true}) {
            const plat::Bitmap bitmap = GetParam()(Bmp(bits, topDown), "quorvel_picture.bmp");
            ASSERT_EQ(bitmap.width, 2);
            ASSERT_EQ(bitmap.height, 2);
            // Three bytes for four pixels, without the file's row padding; the fatal check also
            // guards the indexing below.
            ASSERT_EQ(bitmap.rgb.size(), 12u);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    const uint8_t* p = &bitmap.rgb[(y * 2 + x) * 3];
                    const Rgb expected = Pixel(x, y);
                    EXPECT_EQ(p[0], expected.r) << bits << " bits, top-down " << topDown << ", " << x << "," << y;
                    EXPECT_EQ(p[1], expected.g);
                    EXPECT_EQ(p[2], expected.b);
                }
        }
}

TEST_P(BitmapTest, BadPicturesAreRefusedWithTheFileAndTheReason)
{
    struct Case {
        std::string bytes;
        const char* reason;
    };
    const std::string good = Bmp(24, false);
    // The second entry is 55 bytes, one more than both headers, so its signature is what fails.
    // The cut of one byte takes only padding from the last row, and still counts as a missing row.
    const Case cases[] = {
        {"", "too short"},
        {"PK\x03\x04 not a picture at all, but long enough for a header", "not a Windows bitmap"},
        {Claiming(5000, 2), "larger than 4096 x 4096 (5000 x 2)"},
        {Claiming(2, -4097), "larger than 4096 x 4096 (2 x 4097)"},
        {Claiming(0, 2), "no pixels"},
        {Claiming(64, 64), "ends before its last pixel row"},  // a small file claiming a large picture
        {good.substr(0, good.size() - 1), "ends before its last pixel row"},
        {good.substr(0, 30), "too short"},
    };
    for (const Case& c : cases) {
        try {
            GetParam()(c.bytes, "quorvel_bad.bmp");
            // Reached only when the loader returned a picture instead of throwing.
            ADD_FAILURE() << "loaded: " << c.reason;
        } catch (const plat::BitmapError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("quorvel_bad.bmp"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, BitmapTest, ::testing::Values(Loader(FromFile), Loader(FromMemory)),
                         [](const ::testing::TestParamInfo<Loader>& info) {
                             return info.index == 0 ? std::string("File") : std::string("Memory");
                         });

TEST(BitmapFileTest, MissingFileIsNamedInTheError)
{
    try {
        plat::LoadBitmapFile(TempPath("quorvel_no_such_picture.bmp"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const plat::BitmapError& error) {
        EXPECT_NE(std::string(error.what()).find("quorvel_no_such_picture.bmp: the file cannot be opened"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
