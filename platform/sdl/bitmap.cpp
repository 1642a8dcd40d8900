// Windows bitmap files through SDL, converted to 24-bit colours with row 0 at the top.
// The header is checked before SDL sees the file: SDL allocates the pixels for whatever
// size a header claims, before it finds out that the file is too short.
#include "bitmap.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat {

namespace {
constexpr long long MaxSide = 4096;

struct RwCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RwPtr = std::unique_ptr<SDL_RWops, RwCloser>;

struct SurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

constexpr const char* TooShort = "the file is too short for a bitmap header";

int32_t Le32(const uint8_t* bytes)
{
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

int16_t Le16(const uint8_t* bytes)
{
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

[[noreturn]] void Fail(const std::string& name, const std::string& reason)
{
    throw BitmapError("Cannot load picture " + name + ": " + reason);
}

// Width and height from the file header and the info header that follows it
// (the old 12-byte core header or any of the 40-byte and longer ones).
void CheckHeader(SDL_RWops* rw, const std::string& name)
{
    uint8_t header[26] = {};
    if (SDL_RWread(rw, header, 1, sizeof header) != sizeof header)
        Fail(name, TooShort);
    if (header[0] != 'B' || header[1] != 'M')
        Fail(name, "not a Windows bitmap");
    const bool coreHeader = Le32(header + 14) == 12;
    const long long width = coreHeader ? Le16(header + 18) : Le32(header + 18);
    const long long height = coreHeader ? Le16(header + 20) : Le32(header + 22);
    // A negative height is a picture stored top row first.
    if (width <= 0 || height == 0)
        Fail(name, "the bitmap has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    if (width > MaxSide || std::llabs(height) > MaxSide)
        Fail(name, "the bitmap is larger than 4096 x 4096 (" + std::to_string(width) + " x " +
                       std::to_string(std::llabs(height)) + ")");
    SDL_RWseek(rw, 0, RW_SEEK_SET);
}

Bitmap Load(SDL_RWops* rw, const std::string& name)
{
    CheckHeader(rw, name);
    SurfacePtr loaded(SDL_LoadBMP_RW(rw, 0));
    if (!loaded)
        Fail(name, SDL_GetError());
    SurfacePtr rgb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB24, 0));
    if (!rgb)
        Fail(name, SDL_GetError());
    Bitmap bitmap;
    bitmap.width = rgb->w;
    bitmap.height = rgb->h;
    const size_t rowBytes = static_cast<size_t>(rgb->w) * 3;
    bitmap.rgb.resize(rowBytes * rgb->h);
    const auto* pixels = static_cast<const uint8_t*>(rgb->pixels);
    for (int y = 0; y < rgb->h; ++y)
        std::memcpy(bitmap.rgb.data() + y * rowBytes, pixels + static_cast<size_t>(y) * rgb->pitch, rowBytes);
    return bitmap;
}
}  // namespace

Bitmap LoadBitmapFile(const std::string& path)
{
    errno = 0;
    RwPtr rw(SDL_RWFromFile(path.c_str(), "rb"));
    if (!rw)
        Fail(path, errno ? std::strerror(errno) : SDL_GetError());
    return Load(rw.get(), path);
}

Bitmap LoadBitmapMemory(const void* data, size_t size, const std::string& name)
{
    if (!data || size == 0)
        Fail(name, TooShort);
    RwPtr rw(SDL_RWFromConstMem(data, static_cast<int>(std::min<size_t>(size, INT32_MAX))));
    if (!rw)
        Fail(name, SDL_GetError());
    return Load(rw.get(), name);
}

}  // namespace plat
