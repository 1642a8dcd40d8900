// The one bitmap decoder of every platform: each encoding read into 24-bit colours with
// row 0 at the top, and broken files refused with an error that names the file, before
// anything of the size they claim is allocated or a byte beyond them is read.
#include <gtest/gtest.h>

#include <unistd.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, int64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Colours every encoding holds exactly, 5-bit channels included.
const Rgb Colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 0}};

// The picture of every case: colour number (x + 2 y) mod n of the colours the bits can tell apart.
int ColourAt(int x, int y, int bits)
{
    return (x + 2 * y) % (bits == 1 ? 2 : 6);
}

constexpr uint32_t Rle8 = 1, Rle4 = 2, BitFields = 3;

struct Encoding {
    const char* name;
    int bits;
    uint32_t compression;
    int headerSize;  // 12 (core), 40, or 124 (the fifth version, masks inside)
};

// Rows run-length encoded: even rows as runs of one, odd rows as colours given as they are.
Bytes RunLengths(const Encoding& e, int width, int height)
{
    Bytes b;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        if (row % 2 == 0 || width < 3) {
            for (int x = 0; x < width; ++x)
                b.insert(b.end(), {1, static_cast<uint8_t>(e.bits == 4 ? ColourAt(x, y, 4) << 4 : ColourAt(x, y, 8))});
        } else {
            b.insert(b.end(), {0, static_cast<uint8_t>(width)});
            const size_t start = b.size();
            for (int x = 0; x < width; ++x) {
                if (e.bits == 8)
                    b.push_back(static_cast<uint8_t>(ColourAt(x, y, 8)));
                else if (x % 2 == 0)
                    b.push_back(static_cast<uint8_t>(ColourAt(x, y, 4) << 4));
                else
                    b.back() |= static_cast<uint8_t>(ColourAt(x, y, 4));
            }
            if ((b.size() - start) % 2)
                b.push_back(0);
        }
        b.insert(b.end(), {0, 0});
    }
    b.insert(b.end(), {0, 1});
    return b;
}

Bytes Pixels(const Encoding& e, int width, int height, bool topDown)
{
    if (e.compression == Rle8 || e.compression == Rle4)
        return RunLengths(e, width, height);
    Bytes b;
    const size_t stride = (static_cast<size_t>(width) * e.bits + 31) / 32 * 4;
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        Bytes line(stride, 0);
        for (int x = 0; x < width; ++x) {
            const int index = ColourAt(x, y, e.bits);
            const Rgb c = Colours[index];
            if (e.bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * e.bits;
                line[bit / 8] |= static_cast<uint8_t>(index << (8 - e.bits - bit % 8));
            } else if (e.bits == 16) {
                const int v = e.compression == BitFields ? (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3
                                                         : (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
                line[2 * x] = static_cast<uint8_t>(v), line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                uint8_t* p = &line[static_cast<size_t>(x) * e.bits / 8];
                p[0] = c.b, p[1] = c.g, p[2] = c.r;  // a 32-bit pixel's fourth byte is not looked at
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

Bytes Encode(const Encoding& e, int width, int height, bool topDown)
{
    const bool core = e.headerSize == 12;
    const int tableEntries = e.bits <= 8 ? 1 << e.bits : 0;
    Bytes head;
    Put(head, e.headerSize, 4);
    if (core) {
        Put(head, width, 2);
        Put(head, height, 2);
        Put(head, 1, 2);
        Put(head, e.bits, 2);
    } else {
        Put(head, width, 4);
        Put(head, topDown ? -height : height, 4);
        Put(head, 1, 2);
        Put(head, e.bits, 2);
        Put(head, e.compression, 4);
        Put(head, 0, 4);  // image size: may be 0 when not compressed
        Put(head, 2835, 4);
        Put(head, 2835, 4);
        Put(head, 0, 4);  // all the colours the bits give
        Put(head, 0, 4);
    }
    // The masks of 16-bit pixels: 5-6-5, inside a long header or after the 40-byte one.
    Bytes masks;
    if (e.compression == BitFields) {
        const bool sixteen = e.bits == 16;
        Put(masks, sixteen ? 0xF800 : 0xFF0000, 4);
        Put(masks, sixteen ? 0x07E0 : 0x00FF00, 4);
        Put(masks, sixteen ? 0x001F : 0x0000FF, 4);
    }
    if (e.headerSize > 40) {
        head.insert(head.end(), masks.begin(), masks.end());
        masks.clear();
        head.resize(e.headerSize, 0);
    }
    Bytes table;
    for (int i = 0; i < tableEntries; ++i) {
        const Rgb c = Colours[i % 6];
        table.insert(table.end(), {c.b, c.g, c.r});
        if (!core)
            table.push_back(0);
    }
    const Bytes pixels = Pixels(e, width, height, topDown);
    const size_t offset = 14 + head.size() + masks.size() + table.size();
    Bytes file = {'B', 'M'};
    Put(file, static_cast<int64_t>(offset + pixels.size()), 4);
    Put(file, 0, 4);
    Put(file, static_cast<int64_t>(offset), 4);
    for (const Bytes* part : std::initializer_list<const Bytes*>{&head, &masks, &table, &pixels})
        file.insert(file.end(), part->begin(), part->end());
    return file;
}

// What every encoding of the picture decodes to.
Bytes Expected(const Encoding& e, int width, int height)
{
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = Colours[ColourAt(x, y, e.bits)];
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    return rgb;
}

const Encoding Encodings[] = {
    {"1 bit", 1, 0, 40},
    {"4 bits", 4, 0, 40},
    {"8 bits", 8, 0, 40},
    {"16 bits, 5-5-5", 16, 0, 40},
    {"24 bits", 24, 0, 40},
    {"32 bits", 32, 0, 40},
    {"16 bits, masks after the header", 16, BitFields, 40},
    {"32 bits, masks after the header", 32, BitFields, 40},
    {"16 bits, masks in a long header", 16, BitFields, 124},
    {"8 bits run-length encoded", 8, Rle8, 40},
    {"4 bits run-length encoded", 4, Rle4, 40},
    {"8 bits, core header", 8, 0, 12},
    {"24 bits, core header", 24, 0, 12},
    {"16 bits, masks in a header just long enough", 16, BitFields, 52},
};

TEST(LoadBitmap, ReadsEveryEncodingTopRowFirst)
{
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {5, 3}, {7, 2}, {33, 4}};
    for (const Encoding& e : Encodings)
        for (const auto& size : sizes)
            for (bool topDown : {false, true}) {
                // Run-length encoded and core-header pictures are stored bottom row first only.
                if (topDown && (e.compression == Rle8 || e.compression == Rle4 || e.headerSize == 12))
                    continue;
                SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + (topDown ? ", top row first" : ""));
                const Bytes file = Encode(e, size.width, size.height, topDown);
                const plat::Bitmap bitmap = plat::LoadBitmapMemory(file.data(), file.size(), e.name);
                EXPECT_EQ(bitmap.width, size.width);
                EXPECT_EQ(bitmap.height, size.height);
                EXPECT_EQ(bitmap.rgb, Expected(e, size.width, size.height));
            }
}

// The limit itself is a size a picture may have, on either side and either way up.
TEST(LoadBitmap, SidesOf4096AreTaken)
{
    const struct {
        int width, height;
        bool topDown;
    } sizes[] = {{4096, 1, false}, {1, 4096, false}, {1, 4096, true}, {4096, 2, true}};
    for (const Encoding& e : {Encodings[4], Encodings[9], Encodings[12]})
        for (const auto& size : sizes) {
            if (size.topDown && (e.compression == Rle8 || e.headerSize == 12))
                continue;  // stored bottom row first only
            SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                         (size.topDown ? ", top row first" : ""));
            const Bytes file = Encode(e, size.width, size.height, size.topDown);
            const plat::Bitmap bitmap = plat::LoadBitmapMemory(file.data(), file.size(), "largest.bmp");
            EXPECT_EQ(bitmap.width, size.width);
            EXPECT_EQ(bitmap.height, size.height);
            EXPECT_EQ(bitmap.rgb, Expected(e, size.width, size.height));
        }
}

// A hand-made stream: a run past the row's end is cut, a move leaves black pixels behind.
TEST(LoadBitmap, RunLengthMovesAndOverlongRunsStayInsideThePicture)
{
    const Encoding e = {"8 bits run-length encoded", 8, Rle8, 40};
    Bytes file = Encode(e, 4, 2, false);
    file.resize(file.size() - RunLengths(e, 4, 2).size());
    // Bottom row: 9 of green, 5 beyond the row; next row: a move by one, 2 of blue; the end.
    file.insert(file.end(), {9, 1, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1});
    const plat::Bitmap bitmap = plat::LoadBitmapMemory(file.data(), file.size(), "moves.bmp");
    EXPECT_EQ(bitmap.rgb, (Bytes{0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0,  // top row
                                 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0}));
}

std::string ErrorText(const uint8_t* bytes, size_t size, const std::string& name)
{
    try {
        plat::LoadBitmapMemory(bytes, size, name);
    } catch (const plat::BitmapError& error) {
        return error.what();
    }
    return "(loaded)";
}

std::string ErrorText(const Bytes& file, const std::string& name)
{
    return ErrorText(file.data(), file.size(), name);
}

#ifndef _WIN32
// A copy of bytes that ends where readable memory ends: a read past its end faults at once.
class BeforeAGuardPage {
public:
    explicit BeforeAGuardPage(const Bytes& bytes)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        length_ = (bytes.size() / page + 2) * page;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        base_ = static_cast<uint8_t*>(mapped);
        uint8_t* guard = base_ + length_ - page;
        mprotect(guard, page, PROT_NONE);
        data_ = guard - bytes.size();
        std::copy(bytes.begin(), bytes.end(), data_);
    }
    ~BeforeAGuardPage()
    {
        if (base_)
            munmap(base_, length_);
    }
    BeforeAGuardPage(const BeforeAGuardPage&) = delete;
    BeforeAGuardPage& operator=(const BeforeAGuardPage&) = delete;
    const uint8_t* data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};

// Run lengths that end inside a pair or an escape are refused, and not a byte after them
// is read: each file is decoded just before a page that cannot be read, in a copy of this
// program, so that a read past the end shows as a crash of the copy.
TEST(LoadBitmap, RunLengthsCutInAnEscapeAreReadNoFurther)
{
    const Encoding e = {"8 bits run-length encoded", 8, Rle8, 40};
    Bytes head = Encode(e, 4, 2, false);
    head.resize(head.size() - RunLengths(e, 4, 2).size());
    head.insert(head.end(), {4, 1, 0, 0});  // the bottom row
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"a move without its distances", {0, 2}},
        {"a move with one distance", {0, 2, 1}},
        {"colours as they are, cut short", {0, 5, 1, 2}},
        {"half a pair", {3}},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool refused = true;
            for (const auto& c : cases) {
                Bytes file = head;
                file.insert(file.end(), c.tail.begin(), c.tail.end());
                const BeforeAGuardPage copy(file);
                const std::string error = ErrorText(copy.data(), file.size(), "cut.bmp");
                if (error.find("ends before its last pixel row") == std::string::npos) {
                    std::fprintf(stderr, "%s: %s\n", c.what, error.c_str());
                    refused = false;
                }
            }
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// A 24-bit 2 x 2 picture whose header is changed at offset to value (of bytes bytes).
Bytes Changed(size_t offset, int64_t value, int bytes = 4)
{
    Bytes file = Encode(Encodings[4], 2, 2, false);
    Bytes field;
    Put(field, value, bytes);
    std::copy(field.begin(), field.end(), file.begin() + offset);
    return file;
}

Bytes Cut(Bytes file, size_t size)
{
    file.resize(size);
    return file;
}

TEST(LoadBitmap, RefusesBrokenFilesNamingThem)
{
    const Bytes good = Encode(Encodings[4], 2, 2, false);
    const Bytes rle = Encode(Encodings[9], 5, 3, false);
    const Bytes palette = Encode(Encodings[2], 2, 2, false);
    const Bytes masks = Encode(Encodings[6], 2, 2, false);
    const std::string text = "this is not a picture at all, only some text";
    const std::string zip = "PK\x03\x04 not a picture at all, but long enough for a header";
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "too short for a bitmap header"},
        {"cut in the file header", Cut(good, 10), "too short for a bitmap header"},
        {"cut in the info header", Cut(good, 20), "too short for a bitmap header"},
        {"cut after the width", Cut(good, 30), "too short for a bitmap header"},
        {"cut before the colour counts", Cut(good, 50), "too short for a bitmap header"},
        {"pixels cut short", Cut(good, good.size() - 5), "ends before its last pixel row"},
        {"last byte missing", Cut(good, good.size() - 1), "ends before its last pixel row"},
        {"text", Bytes(text.begin(), text.end()), "not a Windows bitmap"},
        {"zip", Bytes(zip.begin(), zip.end()), "not a Windows bitmap"},
        {"60000 x 60000", Changed(18, 60000 | int64_t{60000} << 32, 8), "larger than 4096 x 4096 (60000 x 60000)"},
        {"huge top-down", Changed(22, -1000000), "larger than 4096 x 4096 (2 x 1000000)"},
        {"lowest height", Changed(22, INT32_MIN), "larger than 4096 x 4096"},
        {"one column too wide", Changed(18, 4097), "larger than 4096 x 4096 (4097 x 2)"},
        {"one row too tall", Changed(22, -4097), "larger than 4096 x 4096 (2 x 4097)"},
        {"no width", Changed(18, 0), "no pixels"},
        {"negative width", Changed(18, -5), "no pixels"},
        {"no height", Changed(22, 0), "no pixels"},
        {"small file claiming a large picture", Changed(18, 64 | int64_t{64} << 32, 8), "ends before its last pixel row"},
        {"pixels past the end", Changed(10, 100000), "ends before its last pixel row"},
        {"pixels at the very end", Changed(10, static_cast<int64_t>(good.size())), "ends before its last pixel row"},
        {"offset beyond 4 GB", Changed(10, 0xFFFFFFFF), "ends before its last pixel row"},
        {"info header longer than the file", Changed(14, 100), "too short for a bitmap header"},
        {"info header of 4 GB", Changed(14, 0xFFFFFFFF), "header is damaged"},
        {"info header of 20 bytes", Changed(14, 20), "header is damaged"},
        {"2 bits a pixel", Changed(28, 2, 2), "unsupported number of bits per pixel (2)"},
        {"no bits", Changed(28, 0, 2), "unsupported number of bits per pixel (0)"},
        {"JPEG inside", Changed(30, 4), "unsupported compression (4)"},
        {"24 bits run-length encoded", Changed(30, 1), "unsupported compression (1)"},
        {"24 bits with masks", Changed(30, 3), "unsupported compression (3)"},
        {"colour table cut short", Cut(palette, 54 + 100), "ends inside the colour table"},
        {"colour table claimed larger than the file", Cut(palette, 300), "ends inside the colour table"},
        {"masks cut short", Cut(masks, 60), "ends inside the colour table"},
        {"run lengths cut short", Cut(rle, rle.size() - 3), "ends before its last pixel row"},
        {"run lengths without their end", Cut(rle, rle.size() - 2), "ends before its last pixel row"},
        {"run lengths top row first", [&] {
             Bytes f = rle;
             f[22] = 0xFD, f[23] = f[24] = f[25] = 0xFF;  // height -3
             return f;
         }(), "header is damaged"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("Data/textures/") + c.name + ".bmp";
        const std::string error = ErrorText(c.file, name);
        EXPECT_EQ(error.rfind("Cannot load picture " + name + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// Colour numbers beyond a short table, and beyond the table's 2^bits, are black.
TEST(LoadBitmap, ColoursBeyondTheTableAreBlack)
{
    Bytes file = Encode(Encodings[2], 3, 1, false);
    file[46] = 2;  // two colours used: red and green
    file.erase(file.begin() + 54 + 8, file.begin() + 54 + 1024);
    file[10] = 54 + 8, file[11] = 0;
    const plat::Bitmap bitmap = plat::LoadBitmapMemory(file.data(), file.size(), "short-table.bmp");
    EXPECT_EQ(bitmap.rgb, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 0}));
}

Bytes Padded(Bytes file, size_t size)
{
    file.resize(size, 0);
    return file;
}

// A file is judged by its header: longer than its picture can need (the longest run-length
// encoding of its pixels, a colour profile it announces, and 64 KB of padding) it is refused.
TEST(LoadBitmap, AFileLongerThanItsPictureNeedsIsRefused)
{
    constexpr size_t Padding = 64 * 1024;
    const Bytes rle = Encode(Encodings[9], 5, 3, false);
    const size_t rleMost = 14 + 40 + 1024 + 3 * (5 * 4 + 2) + 2 + Padding;
    const Bytes plain = Encode(Encodings[4], 2, 2, false);
    // A long header announcing a profile of 100 000 bytes right after the pixels.
    Bytes profiled = Encode(Encodings[8], 2, 2, false);
    const size_t profileAt = profiled.size();
    Bytes field;
    Put(field, 0x4D424544, 4);  // 'MBED'
    Put(field, static_cast<int64_t>(profileAt - 14), 4);
    Put(field, 100000, 4);
    std::copy(field.begin(), field.begin() + 4, profiled.begin() + 14 + 56);
    std::copy(field.begin() + 4, field.end(), profiled.begin() + 14 + 112);
    Bytes unannounced = profiled;
    unannounced[14 + 56] = 0;
    const struct {
        const char* name;
        Bytes file;
        const char* error;  // none when it loads
    } cases[] = {
        {"run lengths and padding up to the longest", Padded(rle, rleMost), nullptr},
        {"run lengths a byte longer", Padded(rle, rleMost + 1), "the file is larger than its picture needs (5 x 3)"},
        {"rows and 64 KB of padding", Padded(plain, plain.size() + Padding), nullptr},
        {"rows and a byte more", Padded(plain, plain.size() + Padding + 1), "the file is larger than its picture needs (2 x 2)"},
        {"an announced profile", Padded(profiled, profileAt + 100000), nullptr},
        {"the same bytes unannounced", Padded(unannounced, profileAt + 100000), "larger than its picture needs"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorText(c.file, c.name);
        if (c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        else
            EXPECT_EQ(error, "(loaded)") << c.name;
    }
}

// The largest run-length picture with 120 MB after its header, refused by what the header
// says (the benchmarks show that this comes before the file is read whole).
TEST(LoadBitmap, AnOversizedRunLengthFileIsRefusedByItsHeader)
{
    Bytes header = Encode(Encodings[9], 1, 1, false);
    header.resize(14 + 40 + 1024);
    header[18] = 0x00, header[19] = 0x10, header[22] = 0x00, header[23] = 0x10;  // 4096 x 4096
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-oversized-" + std::to_string(getpid()) + ".bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    std::filesystem::resize_file(path, 120u << 20);
    std::string error = "(loaded)";
    try {
        plat::LoadBitmapFile(path.string());
    } catch (const plat::BitmapError& e) {
        error = e.what();
    }
    std::filesystem::remove(path);
    EXPECT_NE(error.find("the file is larger than its picture needs (4096 x 4096)"), std::string::npos) << error;
}

TEST(LoadBitmap, ReadsAFileAsItsBytes)
{
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-bitmap-" + std::to_string(getpid()) + ".bmp");
    for (const Encoding& e : {Encodings[4], Encodings[10]}) {
        const Bytes file = Encode(e, 5, 3, false);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        const plat::Bitmap bitmap = plat::LoadBitmapFile(path.string());
        EXPECT_EQ(bitmap.rgb, Expected(e, 5, 3)) << e.name;
    }
    std::filesystem::remove(path);
}

}  // namespace
