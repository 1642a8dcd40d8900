// Writing Windows bitmaps, WAVE files and text, little-endian whatever the host.
#include "datagen.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Each picture or sound is assembled in memory as a complete byte string, then handed to
// WriteText, which replaces the target file or throws GenError. Numbers are split by shifts, low
// byte first. Headers carry sizes and are never patched later, so those sizes are computed before
// the first append.
struct Bytes
{
    std::string data;
    void U16(uint32_t v)
    {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8 & 0xFF);
    }
    // The low half goes first: 0x11223344 becomes 44 33 22 11.
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Tag(const char* fourCharacters) { data.append(fourCharacters, 4); }
};

// Clamps before rounding, because a value such as 260 would otherwise wrap to 4 in the byte.
uint8_t Channel(float v)
{
    return static_cast<uint8_t>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
}

} // namespace

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps newline translation from altering picture and sound bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Small writes may sit in the stream's buffer, so a failure can surface only once it is
    // flushed.
    if (!out.flush())
        throw GenError{"cannot write " + path + ": " + std::strerror(errno)};
}

void WriteBitmap(const std::string& path, const Image& image)
{
    // Bitmap rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * image.height;
    const uint32_t headerBytes = 14 + 40;
    Bytes file;
    file.data = "BM";
    file.U32(headerBytes + pixelBytes);
    file.U32(0); // reserved
    file.U32(headerBytes);
    file.U32(40); // BITMAPINFOHEADER
    file.U32(image.width);
    file.U32(image.height); // positive: rows bottom-up
    file.U16(1);            // planes
    file.U16(24);           // bits per pixel
    file.U32(0);            // BI_RGB
    file.U32(pixelBytes);
    file.U32(2835); // 72 dpi
    file.U32(2835);
    file.U32(0); // colours used
    file.U32(0); // important colours
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t rowStart = file.data.size();
        for (int x = 0; x < image.width; ++x) {
            const Rgb& c = image.At(x, y);
            file.data += static_cast<char>(Channel(c.b));
            file.data += static_cast<char>(Channel(c.g));
            file.data += static_cast<char>(Channel(c.r));
        }
        file.data.resize(rowStart + rowBytes, '\0');
    }
    WriteText(path, file.data);
}

void WriteWave(const std::string& path, const std::vector<float>& samples, int sampleRate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * 2;
    Bytes file;
    file.Tag("RIFF");
    // Counts everything after this field: "WAVE", the fmt chunk's header and body, the data
    // chunk's header, then the samples.
    file.U32(4 + 8 + 16 + 8 + dataBytes);
    file.Tag("WAVE");
    file.Tag("fmt ");
    file.U32(16);
    file.U16(1); // PCM
    file.U16(1); // mono
    file.U32(sampleRate);
    file.U32(sampleRate * 2); // bytes per second
    file.U16(2);              // bytes per sample frame
    file.U16(16);             // bits per sample
    file.Tag("data");
    file.U32(dataBytes);
    for (float s : samples) {
        // Clamping first keeps louder samples from wrapping round in 16 bits; -1 becomes -32767,
        // so the scale is symmetric.
        const long v = std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f);
        file.U16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    WriteText(path, file.data);
}
