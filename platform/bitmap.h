// Windows bitmap files read into 24-bit colours, row 0 at the top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes: R, G, B, row 0 at the top
};

// The platform's error for a picture that cannot be loaded; its text names the file and the reason.
struct BitmapError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws BitmapError when the file is missing, unreadable, not a bitmap, or larger than 4096 x 4096.
Bitmap LoadBitmapFile(const std::string& path);
// The same for bytes already in memory; name is used in the error text.
Bitmap LoadBitmapMemory(const void* data, size_t size, const std::string& name);

}  // namespace plat
