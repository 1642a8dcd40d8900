// Arbitrary bytes as a picture file. The loader either refuses it with an error naming
// the file, or gives a picture of at most 4096 x 4096 with three bytes a pixel; the region
// reader of the texture upload then stays inside it and fills the rest with opaque white.
// Run with -malloc_limit_mb so that a header claiming a huge size counts as a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Zandor_gl.h"
#include "bitmap.h"
#include "fuzz_game.h"

namespace {

struct Region {
    int left, top, size;
};

// Not instrumented: the fuzzer's time goes to the loader, not to this check of every texel.
__attribute__((no_sanitize("coverage"))) void CheckRegion(const plat::Bitmap& picture, const Region& r)
{
    const std::vector<uint8_t> texels = TextureRegion(picture, r.left, r.top, r.size, r.size);
    if (texels.size() != static_cast<size_t>(r.size) * r.size * 4)
        FuzzFail("a texture region of the wrong size");
    for (int j = 0; j < r.size; ++j)
        for (int i = 0; i < r.size; ++i) {
            const uint8_t* t = &texels[(static_cast<size_t>(j) * r.size + i) * 4];
            const int x = r.left + i, y = r.top + j;
            const bool inside = x >= 0 && y >= 0 && x < picture.width && y < picture.height;
            const uint8_t* p = inside ? &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3] : nullptr;
            for (int c = 0; c < 3; ++c)
                if (t[c] != (inside ? p[c] : 255))
                    FuzzFail("a texel differs from its pixel");
            if (t[3] != 255)
                FuzzFail("a texel that is not opaque");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = "Data/textures/fuzz.bmp";
    plat::Bitmap picture;
    try {
        picture = plat::LoadBitmapMemory(data, size, name);
    } catch (const plat::BitmapError& error) {
        if (std::string(error.what()).find(name) == std::string::npos)
            FuzzFail("a picture error that does not name the file");
        return 0;
    }
    if (picture.width < 1 || picture.height < 1 || picture.width > 4096 || picture.height > 4096)
        FuzzFail("a picture outside 1 .. 4096 on a side");
    if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3)
        FuzzFail("a picture whose pixels do not fill it");
    // The upload's own regions, one reaching past the far corner, one before the origin.
    const Region regions[] = {{0, 0, 64}, {0, 0, 32}, {picture.width - 16, picture.height - 16, 32}, {-8, -8, 16}};
    for (const Region& r : regions)
        CheckRegion(picture, r);
    return 0;
}
