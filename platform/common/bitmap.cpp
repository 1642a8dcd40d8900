// Windows bitmaps decoded here, the same on every platform: 1, 4 and 8 bits through a
// colour table (8 and 4 also run-length encoded), 16 and 32 bits with or without colour
// masks, 24 bits; bottom row first or top row first. Every size and offset in the headers
// is checked against the file's length before a pixel is read or the picture allocated,
// and the file's length against what its picture can need before it is read whole.
#include "bitmap.h"

#include <algorithm>
#include <cstdlib>

#include "files.h"

namespace plat {

namespace {
constexpr long long MaxSide = 4096;
constexpr size_t FileHeaderBytes = 14;
constexpr size_t CoreHeaderBytes = 12;
constexpr size_t InfoHeaderBytes = 40;
constexpr size_t MaskedHeaderBytes = 52;  // the shortest header that holds the colour masks
constexpr size_t LongestHeaderBytes = 124;
constexpr uint32_t Uncompressed = 0, Rle8 = 1, Rle4 = 2, BitFields = 3;
constexpr uint32_t EmbeddedProfile = 0x4D424544;  // 'MBED', the colour space of a profile in the file
// Run lengths of one pixel, each after a move of one, take 3 bytes a pixel: no encoder
// needs more than 4, and the end of each row and of the picture 2 more.
constexpr uint64_t MostRunLengthBytesAPixel = 4;
// Some writers pad a file or leave a little after the pixels.
constexpr uint64_t TrailingBytes = 64 * 1024;

constexpr const char* TooShort = "the file is too short for a bitmap header";
constexpr const char* Damaged = "the bitmap header is damaged";
constexpr const char* EndsInPixels = "the file ends before its last pixel row";

[[noreturn]] void Fail(const std::string& name, const std::string& reason)
{
    throw BitmapError("Cannot load picture " + name + ": " + reason);
}

uint32_t Le32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t Le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::string Size(long long width, long long height)
{
    return " (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// One colour channel of a 16- or 32-bit pixel: its bits in the pixel, scaled to 0 .. 255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;

    explicit Channel(uint32_t bits) : mask(bits)
    {
        while (mask && !((mask >> shift) & 1))
            ++shift;
    }
    uint8_t Of(uint32_t pixel) const
    {
        const uint64_t top = mask >> shift;
        return top ? static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / top) : 0;
    }
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// What the two headers say, checked against the file's length.
struct Header {
    int width = 0, height = 0;
    bool topDown = false;
    bool core = false;  // the short header of OS/2
    uint32_t infoSize = 0;
    unsigned bits = 0;
    uint32_t compression = Uncompressed;
};

// What the headers say, checked against the file.
struct Layout : Header {
    uint32_t masks[3] = {};  // red, green, blue
    std::vector<Rgb> colours;
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;  // from the pixels to the end of the file
    size_t stride = 0;      // bytes a row, uncompressed
};

// The most bytes a file with this header can hold: its pixels after their offset (for run
// lengths their longest encoding), and after them a colour profile the header announces.
uint64_t MostFileBytes(const Header& header, const uint8_t* file)
{
    const uint64_t width = static_cast<uint64_t>(header.width), height = static_cast<uint64_t>(header.height);
    const bool rle = header.compression == Rle8 || header.compression == Rle4;
    const uint64_t pixels = rle ? height * (width * MostRunLengthBytesAPixel + 2) + 2
                                : (width * header.bits + 31) / 32 * 4 * height;
    uint64_t end = Le32(file + 10) + pixels;
    const uint8_t* info = file + FileHeaderBytes;
    if (header.infoSize >= LongestHeaderBytes && Le32(info + 56) == EmbeddedProfile)
        end = std::max<uint64_t>(end, FileHeaderBytes + uint64_t{Le32(info + 112)} + Le32(info + 116));
    return end + TrailingBytes;
}

// Only the headers need be in file (at most its first FileHeaderBytes + LongestHeaderBytes);
// fileBytes is the whole file's length.
Header ReadHeader(const uint8_t* file, size_t headBytes, uint64_t fileBytes, const std::string& name)
{
    if (!file || headBytes < FileHeaderBytes + CoreHeaderBytes)
        Fail(name, TooShort);
    if (file[0] != 'B' || file[1] != 'M')
        Fail(name, "not a Windows bitmap");
    const uint8_t* info = file + FileHeaderBytes;
    Header layout;
    const uint32_t infoSize = layout.infoSize = Le32(info);
    const bool core = layout.core = infoSize == CoreHeaderBytes;
    if (!core && infoSize < InfoHeaderBytes)
        Fail(name, Damaged);
    if (infoSize > fileBytes - FileHeaderBytes)
        Fail(name, infoSize <= LongestHeaderBytes ? TooShort : Damaged);

    const long long width = core ? Le16(info + 4) : static_cast<int32_t>(Le32(info + 4));
    const long long height = core ? Le16(info + 6) : static_cast<int32_t>(Le32(info + 8));
    layout.bits = core ? Le16(info + 10) : Le16(info + 14);
    layout.compression = core ? Uncompressed : Le32(info + 16);
    if (width <= 0 || height == 0)
        Fail(name, "the bitmap has no pixels" + Size(width, height));
    if (width > MaxSide || std::llabs(height) > MaxSide)
        Fail(name, "the bitmap is larger than 4096 x 4096" + Size(width, std::llabs(height)));
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(std::llabs(height));
    layout.topDown = height < 0;
    const unsigned bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Fail(name, "unsupported number of bits per pixel (" + std::to_string(bits) + ")");
    const uint32_t compression = layout.compression;
    const bool masked = compression == BitFields && (bits == 16 || bits == 32);
    const bool rle = (compression == Rle8 && bits == 8) || (compression == Rle4 && bits == 4);
    if (compression != Uncompressed && !masked && !rle)
        Fail(name, "unsupported compression (" + std::to_string(compression) + ")");
    if (rle && layout.topDown)
        Fail(name, Damaged);  // run-length encoded pictures are stored bottom row first
    if (fileBytes > MostFileBytes(layout, file))
        Fail(name, "the file is larger than its picture needs" + Size(layout.width, layout.height));
    return layout;
}

Layout ReadLayout(const uint8_t* file, size_t size, const std::string& name)
{
    Layout layout;
    static_cast<Header&>(layout) = ReadHeader(file, size, size, name);
    const uint8_t* info = file + FileHeaderBytes;
    const uint32_t infoSize = layout.infoSize;
    const bool core = layout.core;
    const unsigned bits = layout.bits;
    const uint32_t compression = layout.compression;
    const bool masked = compression == BitFields && (bits == 16 || bits == 32);
    const bool rle = (compression == Rle8 && bits == 8) || (compression == Rle4 && bits == 4);

    // The masks follow a header too short to hold them; then come the colours.
    size_t tableAt = FileHeaderBytes + infoSize;
    const bool masksAfter = masked && infoSize < MaskedHeaderBytes;
    size_t tableEntries = 0;
    if (bits <= 8) {
        const uint32_t used = core ? 0 : Le32(info + 32);
        tableEntries = used == 0 || used > (1u << bits) ? (1u << bits) : used;
    }
    const size_t entryBytes = core ? 3 : 4;
    if ((masksAfter ? 12 : 0) + tableEntries * entryBytes > size - tableAt)
        Fail(name, "the file ends inside the colour table");
    if (masked) {
        const uint8_t* masks = masksAfter ? file + tableAt : info + InfoHeaderBytes;
        for (int c = 0; c < 3; ++c)
            layout.masks[c] = Le32(masks + 4 * c);
        tableAt += masksAfter ? 12 : 0;
    } else if (bits == 16) {
        layout.masks[0] = 0x7C00, layout.masks[1] = 0x03E0, layout.masks[2] = 0x001F;
    } else {
        layout.masks[0] = 0xFF0000, layout.masks[1] = 0x00FF00, layout.masks[2] = 0x0000FF;
    }
    for (size_t i = 0; i < tableEntries; ++i) {
        const uint8_t* entry = file + tableAt + i * entryBytes;
        layout.colours.push_back({entry[2], entry[1], entry[0]});
    }

    const size_t offset = Le32(file + 10);
    if (offset > size)
        Fail(name, EndsInPixels);
    layout.pixels = file + offset;
    layout.pixelBytes = size - offset;
    layout.stride = (static_cast<size_t>(layout.width) * bits + 31) / 32 * 4;
    if (!rle && layout.stride * layout.height > layout.pixelBytes)
        Fail(name, EndsInPixels);
    return layout;
}

class Picture {
public:
    explicit Picture(const Layout& layout) : layout_(layout)
    {
        bitmap_.width = layout.width;
        bitmap_.height = layout.height;
        bitmap_.rgb.assign(static_cast<size_t>(layout.width) * layout.height * 3, 0);
    }
    // Pixel x of the row'th row of the file; outside the picture, nothing.
    void Put(size_t x, size_t row, Rgb colour)
    {
        if (x >= static_cast<size_t>(layout_.width) || row >= static_cast<size_t>(layout_.height))
            return;
        const size_t y = layout_.topDown ? row : layout_.height - 1 - row;
        uint8_t* to = &bitmap_.rgb[(y * layout_.width + x) * 3];
        to[0] = colour.r, to[1] = colour.g, to[2] = colour.b;
    }
    // An index beyond the colour table is black.
    void PutIndex(size_t x, size_t row, unsigned index)
    {
        Put(x, row, index < layout_.colours.size() ? layout_.colours[index] : Rgb{});
    }
    Bitmap Take() { return std::move(bitmap_); }

private:
    const Layout& layout_;
    Bitmap bitmap_;
};

void DecodeRows(const Layout& layout, Picture& picture)
{
    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]);
    const unsigned bits = layout.bits;
    for (size_t row = 0; row < static_cast<size_t>(layout.height); ++row) {
        const uint8_t* line = layout.pixels + row * layout.stride;
        for (size_t x = 0; x < static_cast<size_t>(layout.width); ++x) {
            if (bits <= 8) {
                const size_t bit = x * bits;
                const unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                picture.PutIndex(x, row, index);
            } else if (bits == 24) {
                const uint8_t* p = line + 3 * x;
                picture.Put(x, row, {p[2], p[1], p[0]});
            } else {
                const uint32_t p = bits == 16 ? Le16(line + 2 * x) : Le32(line + 4 * x);
                picture.Put(x, row, {red.Of(p), green.Of(p), blue.Of(p)});
            }
        }
    }
}

// Pairs of bytes: a count and a colour to repeat, or 0 and an escape (end of the row, end
// of the picture, a move, or a count of colours that follow as they are, padded to a word).
// Only what falls inside the picture is put, so that runs past its edge cost nothing.
void DecodeRunLengths(const Layout& layout, Picture& picture, const std::string& name)
{
    const bool four = layout.bits == 4;
    const auto nibble = [four](uint8_t byte, size_t i) { return four ? (i % 2 ? byte & 15 : byte >> 4) : byte; };
    const uint8_t* at = layout.pixels;
    const uint8_t* const end = layout.pixels + layout.pixelBytes;
    const size_t width = static_cast<size_t>(layout.width);
    const auto inside = [width](size_t x, size_t count) { return x < width ? std::min(count, width - x) : 0; };
    size_t x = 0, row = 0;
    for (;;) {
        if (end - at < 2)
            Fail(name, EndsInPixels);
        const uint8_t count = at[0], value = at[1];
        at += 2;
        if (count > 0) {
            for (size_t i = 0; i < inside(x, count); ++i)
                picture.PutIndex(x + i, row, nibble(value, i));
            x += count;
        } else if (value == 0) {
            x = 0, ++row;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (end - at < 2)
                Fail(name, EndsInPixels);
            x += at[0], row += at[1];
            at += 2;
        } else {
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (static_cast<size_t>(end - at) < bytes + bytes % 2)
                Fail(name, EndsInPixels);
            for (size_t i = 0; i < inside(x, value); ++i)
                picture.PutIndex(x + i, row, nibble(at[four ? i / 2 : i], i));
            x += value;
            at += bytes + bytes % 2;
        }
    }
}
}  // namespace

Bitmap LoadBitmapFile(const std::string& path)
{
    InFile_t file;
    std::string bytes, reason;
    if (OpenToRead(path, file, reason) != ReadResult::Read)
        Fail(path, reason);
    const InFileCloser closer{file};
    const size_t whole = static_cast<size_t>(std::min<uint64_t>(file.size, MaxDataFileBytes));
    // The headers are judged before the rest is read: a small file may claim a huge picture.
    if (!ReadMore(file, bytes, std::min(whole, FileHeaderBytes + LongestHeaderBytes), reason))
        Fail(path, reason);
    ReadHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file.size, path);
    if (!ReadMore(file, bytes, whole, reason))
        Fail(path, reason);
    return LoadBitmapMemory(bytes.data(), bytes.size(), path);
}

Bitmap LoadBitmapMemory(const void* data, size_t size, const std::string& name)
{
    const Layout layout = ReadLayout(static_cast<const uint8_t*>(data), size, name);
    Picture picture(layout);
    if (layout.compression == Rle8 || layout.compression == Rle4)
        DecodeRunLengths(layout, picture, name);
    else
        DecodeRows(layout, picture);
    return picture.Take();
}

}  // namespace plat
