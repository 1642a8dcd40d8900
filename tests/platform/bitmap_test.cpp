// Windows bitmaps read into 24-bit colours, row 0 at the top; broken files refused with
// an error that names the file, before anything of the size they claim is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the bitmap headers want it; the mask also keeps just the low 8 bits of a
// negative value.
void Put16(Bytes& b, int v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

// The wide parameter lets callers pass sums of sizes without a cast, but just the low 32 bits are
// written. Negative numbers come out in two's complement: -2 is stored as FE FF FF FF, which is
// how a top-down height gets into the header.
void Put32(Bytes& b, int64_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// File header and 40-byte info header; the pixels follow at 54 + 4 * paletteSize.
Bytes Header(int width, int height, int bitsPerPixel, int paletteSize, size_t pixelBytes)
{
    Bytes b = {'B', 'M'};
    // 14 bytes of file header and 40 of info header make 54, and a palette entry takes 4, so 6
    // colours move the pixels to 78.
    const int offset = 54 + 4 * paletteSize;
    // The sizes written here are claims. Nothing ties them to what the caller appends, which lets
    // the broken cases promise pixels that never follow.
    Put32(b, offset + static_cast<int64_t>(pixelBytes));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, bitsPerPixel);
    Put32(b, 0);  // no compression
    Put32(b, static_cast<int64_t>(pixelBytes));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, paletteSize);
    Put32(b, 0);
    return b;
}

// The picture every valid file below holds: 3 x 2, given top row first.
const uint8_t Picture[2][3][3] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{255, 255, 255}, {0, 0, 0}, {10, 20, 30}},
};

// Three pixels take 9 bytes, so 3 zeros fill each row to 12 and the pixels come to 24 bytes.
// Colours are stored blue, green, red, hence the reversed indices.
Bytes Picture24(bool topDown)
{
    Bytes pixels;
    for (int i = 0; i < 2; ++i) {
        const int row = topDown ? i : 1 - i;  // bottom-up files store the bottom row first
        for (const auto& rgb : Picture[row]) {
            pixels.push_back(rgb[2]);
            pixels.push_back(rgb[1]);
            pixels.push_back(rgb[0]);
        }
        pixels.insert(pixels.end(), 3, 0);  // rows are padded to 4 bytes
    }
    // A negative height is the format's mark for rows stored top first; it has to agree with the
    // row order chosen above.
    Bytes file = Header(3, topDown ? -2 : 2, 24, 0, pixels.size());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// The palette has one entry per pixel of Picture, in reading order, so a pixel's index is 3 * row
// + column. The pixel data is 8 bytes: two rows of 3 indices, each padded to 4.
Bytes Picture8()
{
    Bytes file = Header(3, 2, 8, 6, 8);
    for (int row = 0; row < 2; ++row)
        for (const auto& rgb : Picture[row]) {
            file.push_back(rgb[2]);
            file.push_back(rgb[1]);
            file.push_back(rgb[0]);
            // Palette entries are 4 bytes wide; the last one carries no colour.
            file.push_back(0);
        }
    const uint8_t indices[] = {3, 4, 5, 0, 0, 1, 2, 0};  // bottom row (palette 3..5) first
    file.insert(file.end(), std::begin(indices), std::end(indices));
    return file;
}

// 18 bytes, red first and without row padding, so a loader that kept the padding or the file's
// colour order would not match.
Bytes Expected()
{
    Bytes rgb;
    for (const auto& row : Picture)
        for (const auto& pixel : row)
            rgb.insert(rgb.end(), pixel, pixel + 3);
    return rgb;
}

TEST(LoadBitmap, ReadsTheFormatsTopRowFirst)
{
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"24-bit, bottom row first", Picture24(false)},
        {"24-bit, top row first", Picture24(true)},
        {"8-bit with a palette", Picture8()},
    };
    for (const auto& c : cases) {
        const plat::Bitmap bitmap = plat::LoadBitmapMemory(c.file.data(), c.file.size(), c.name);
        EXPECT_EQ(bitmap.width, 3) << c.name;
        EXPECT_EQ(bitmap.height, 2) << c.name;
        EXPECT_EQ(bitmap.rgb, Expected()) << c.name;
    }
}

TEST(LoadBitmap, ReadsAFile)
{
    // The process id keeps test runs going on at the same time from sharing the file.
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-bitmap-" + std::to_string(getpid()) + ".bmp");
    const Bytes file = Picture24(false);
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the loader opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    const plat::Bitmap bitmap = plat::LoadBitmapFile(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(bitmap.rgb, Expected());
}

// A file that loads gives a text without the expected prefix, so the caller's check fails.
// Exceptions other than BitmapError pass through and fail the test as well.
std::string ErrorText(const Bytes& file, const std::string& name)
{
    try {
        plat::LoadBitmapMemory(file.data(), file.size(), name);
    } catch (const plat::BitmapError& error) {
        return error.what();
    }
    return "(loaded)";
}

TEST(LoadBitmap, RefusesBrokenFilesNamingThem)
{
    const Bytes good = Picture24(false);
    const std::string text = "this is not a picture at all, only some text";
    // The good file is 78 bytes, so 20 ends inside the headers and 73 inside the pixels. The 60000
    // x 60000 header claims over 10 GB in a 54-byte file, and 4097 is the first width past the
    // limit.
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "too short"},
        {"header cut short", Bytes(good.begin(), good.begin() + 20), "too short"},
        {"pixels cut short", Bytes(good.begin(), good.end() - 5), ""},
        {"text", Bytes(text.begin(), text.end()), "not a Windows bitmap"},
        {"huge", Header(60000, 60000, 24, 0, 0), "larger than 4096 x 4096"},
        {"huge top-down", Header(100, -1000000, 24, 0, 0), "larger than 4096 x 4096"},
        {"one column too wide", Header(4097, 1, 24, 0, 0), "larger than 4096 x 4096"},
        {"no width", Header(0, 10, 24, 0, 0), "no pixels"},
        {"negative width", Header(-5, 10, 24, 0, 0), "no pixels"},
        {"no height", Header(10, 0, 24, 0, 0), "no pixels"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("Data/textures/") + c.name + ".bmp";
        const std::string error = ErrorText(c.file, name);
        // With a start position of 0, rfind can match at the very beginning only, which makes this
        // a prefix test.
        EXPECT_EQ(error.rfind("Cannot load picture " + name + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(LoadBitmap, RefusesAMissingFileNamingIt)
{
    try {
        plat::LoadBitmapFile("Data/textures/missing.bmp");
        FAIL() << "loaded a missing file";
    } catch (const plat::BitmapError& error) {
        EXPECT_STREQ(error.what(), "Cannot load picture Data/textures/missing.bmp: No such file or directory");
    }
}

}  // namespace
