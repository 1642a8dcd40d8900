// Windows bitmaps, from a file or from memory, through one path: the headers checked
// by us (the size limit, and that the pixels the header promises are really there,
// before Windows reads them), then SetDIBits into a 24-bit DIB section, which keeps every
// colour whatever the display's depth, read back with GetDIBits, top row first.
// (Not LoadImageA: under Wine it turns pictures stored top row first upside down.)
#include "bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <type_traits>
#include <vector>

#include "internal.h"

namespace plat {

namespace {
// The limit holds for each side. A 32-bit picture of 4096 x 4096 takes 64 MiB, so the size
// products below fit even a 32-bit size_t.
constexpr long long MaxSide = 4096;
constexpr size_t FileHeaderBytes = 14;
// Enough of a file for its headers, masks and the largest colour table.
constexpr size_t HeadBytes = FileHeaderBytes + 124 + 12 + 256 * 4;

[[noreturn]] void Fail(const std::string& name, const std::string& reason)
{
    throw BitmapError("Cannot load picture " + name + ": " + reason);
}

uint32_t Le32(const uint8_t* bytes)
{
    // Built byte by byte, so the field may lie at an odd address. The top byte is widened first,
    // since shifting it as an int could reach the sign bit.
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

// Checks the headers at the start of a bitmap of fileSize bytes (head holds at least
// the first min(fileSize, HeadBytes) of them).
void CheckHeaders(const uint8_t* head, size_t headSize, size_t fileSize, const std::string& name)
{
    // 26 bytes are the file header and the smallest info header, the 12-byte core one; the
    // signature and the header's size can be read after this.
    if (headSize < FileHeaderBytes + 12)
        Fail(name, "the file is too short for a bitmap header");
    if (head[0] != 'B' || head[1] != 'M')
        Fail(name, "not a Windows bitmap");
    const uint32_t infoSize = Le32(head + FileHeaderBytes);
    const uint8_t* info = head + FileHeaderBytes;
    const bool core = infoSize == 12;
    if (FileHeaderBytes + infoSize > headSize)
        Fail(name, infoSize <= 124 ? "the file is too short for a bitmap header" : "the bitmap header is damaged");
    if (!core && infoSize < 40)
        Fail(name, "the bitmap header is damaged");
    // The core header has unsigned 16-bit sides, the later ones signed 32-bit sides. In long long,
    // even the lowest negative height has an absolute value.
    const long long width = core ? Le16(info + 4) : static_cast<int32_t>(Le32(info + 4));
    const long long height = core ? Le16(info + 6) : static_cast<int32_t>(Le32(info + 8));
    const unsigned bits = core ? Le16(info + 10) : Le16(info + 14);
    const uint32_t compression = core ? BI_RGB : Le32(info + 16);
    // A negative height is let through: it marks rows stored top first.
    if (width <= 0 || height == 0)
        Fail(name, "the bitmap has no pixels" + Size(width, height));
    if (width > MaxSide || std::llabs(height) > MaxSide)
        Fail(name, "the bitmap is larger than 4096 x 4096" + Size(width, std::llabs(height)));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Fail(name, "unsupported number of bits per pixel (" + std::to_string(bits) + ")");

    // The colour table and masks that follow the header.
    size_t tableEntries = 0;
    if (bits <= 8) {
        // A count of zero means a full table, and a count too large is cut to one. With 4 bits per
        // pixel, 0 and 20 both give 16 entries.
        const uint32_t used = core ? 0 : Le32(info + 32);
        tableEntries = used == 0 || used > (1u << bits) ? (1u << bits) : used;
    }
    // After a 40-byte header the three colour masks follow as 12 bytes of their own; longer
    // headers hold them inside.
    const size_t masks = !core && infoSize == 40 && compression == BI_BITFIELDS ? 12 : 0;
    if (FileHeaderBytes + infoSize + masks + tableEntries * (core ? 3 : 4) > fileSize)
        Fail(name, "the file ends inside the colour table");

    const size_t offset = Le32(head + 10);
    size_t pixelBytes = 0;
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        // Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits, which gives 151
        // / 32 = 4 words, or 16 bytes.
        const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
        pixelBytes = stride * static_cast<size_t>(std::llabs(height));
    } else if ((compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4)) {
        // Run-length rows have no fixed length, so the size comes from the header and not from the
        // sides.
        pixelBytes = Le32(info + 20);
    } else {
        Fail(name, "unsupported compression (" + std::to_string(compression) + ")");
    }
    // The offset is tested first, so that the subtraction cannot wrap below zero.
    if (offset > fileSize || pixelBytes > fileSize - offset)
        Fail(name, "the file ends before its last pixel row");
}

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Holds the screen's device context for a scope, so that it is given back also when Fail throws.
struct ScreenDC {
    HDC dc = ::GetDC(nullptr);
    ~ScreenDC() { ::ReleaseDC(nullptr, dc); }
};

BITMAPINFO Rgb24TopDown(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative height asks for the top row first, the order in which ReadPixels copies the rows
    // out.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

Bitmap ReadPixels(HBITMAP handle, const std::string& name)
{
    BITMAP header = {};
    if (!GetObjectA(handle, sizeof header, &header))
        Fail(name, "Windows cannot read the bitmap");
    Bitmap bitmap;
    bitmap.width = header.bmWidth;
    bitmap.height = std::abs(header.bmHeight);
    BITMAPINFO info = Rgb24TopDown(bitmap.width, bitmap.height);
    // The same padding for 24 bits: 5 pixels are 15 bytes, rounded up to 16. The copy below leaves
    // the padding out, so bitmap.rgb is tightly packed.
    const size_t stride = (static_cast<size_t>(bitmap.width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rows(stride * bitmap.height);
    ScreenDC screen;
    // GetDIBits returns the number of rows it copied; fewer than all of them counts as a failure.
    if (GetDIBits(screen.dc, handle, 0, static_cast<UINT>(bitmap.height), rows.data(), &info, DIB_RGB_COLORS) !=
        bitmap.height)
        Fail(name, "Windows cannot read the bitmap's pixels");
    bitmap.rgb.resize(static_cast<size_t>(bitmap.width) * bitmap.height * 3);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* from = rows.data() + y * stride;
        uint8_t* to = bitmap.rgb.data() + static_cast<size_t>(y) * bitmap.width * 3;
        for (int x = 0; x < bitmap.width; ++x, from += 3, to += 3) {
            // Windows stores blue first, the result has red first.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return bitmap;
}
}  // namespace

Bitmap LoadBitmapFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        Fail(path, "the file cannot be opened");
    // The file was opened at its end, so the position is its size.
    const auto fileSize = static_cast<size_t>(file.tellg());
    // The headers first, so that a file claiming a huge picture is not read at all.
    std::vector<uint8_t> bytes(std::min(fileSize, HeadBytes));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        Fail(path, "the file cannot be read");
    // Only the head is in memory, but the pixel data is checked against the size of the whole
    // file.
    CheckHeaders(bytes.data(), bytes.size(), fileSize, path);
    // Growing the vector keeps the head, and the next read goes on where the first one stopped.
    // For a file no longer than HeadBytes it asks for nothing.
    bytes.resize(fileSize);
    if (!file.read(reinterpret_cast<char*>(bytes.data() + std::min(fileSize, HeadBytes)),
                   static_cast<std::streamsize>(fileSize - std::min(fileSize, HeadBytes))))
        Fail(path, "the file cannot be read");
    return LoadBitmapMemory(bytes.data(), bytes.size(), path);
}

Bitmap LoadBitmapMemory(const void* data, size_t size, const std::string& name)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Null data counts as empty, so CheckHeaders refuses it by its length before reading a byte.
    if (!bytes)
        size = 0;
    CheckHeaders(bytes, size, size, name);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes + FileHeaderBytes);
    const bool core = info->bmiHeader.biSize == sizeof(BITMAPCOREHEADER);
    const auto* coreHeader = reinterpret_cast<const BITMAPCOREHEADER*>(info);
    // CheckHeaders has limited both sides to 4096, so they fit an int and abs has a result for the
    // height.
    const int width = core ? coreHeader->bcWidth : info->bmiHeader.biWidth;
    const int height = core ? coreHeader->bcHeight : std::abs(info->bmiHeader.biHeight);
    const BITMAPINFO target = Rgb24TopDown(width, height);
    void* bits = nullptr;
    BitmapHandle handle(CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0));
    ScreenDC screen;
    // The source header is passed as it stands, with its colour table or masks behind it and the
    // sign of its height; Windows converts depth, compression and row order from these.
    if (!handle || SetDIBits(screen.dc, handle.get(), 0, static_cast<UINT>(height), bytes + Le32(bytes + 10), info,
                             DIB_RGB_COLORS) != height)
        Fail(name, "Windows cannot read the bitmap's pixels");
    return ReadPixels(handle.get(), name);
}

}  // namespace plat
