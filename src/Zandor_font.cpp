// The heads-up bitmap font: 256 glyphs cut from a 16 x 16 grid of 7 x 14 cells in
// Data/Font.bmp, each glyph's alpha its brightness. A line of text is composed into one
// tinted image and drawn with glDrawPixels; nothing is kept between lines.
#include "Zandor_font.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

#include "Zandor_main.h"
#include "bitmap.h"

uint8_t FontGlyphs[256][GlyphHeight][GlyphWidth][4];

void GlyphsFromPicture(const plat::Bitmap& picture)
{
    for (int code = 0; code < 256; ++code) {
        const int left = GlyphWidth * (code % 16);
        const int top = GlyphHeight * (code / 16);
        for (int y = 0; y < GlyphHeight; ++y) {
            for (int x = 0; x < GlyphWidth; ++x) {
                uint8_t* pixel = FontGlyphs[code][GlyphHeight - 1 - y][x];
                const int px = left + x;
                const int py = top + y;
                // A picture smaller than the grid leaves the missing cells transparent black.
                if (px >= picture.width || py >= picture.height) {
                    std::fill(pixel, pixel + 4, 0);
                    continue;
                }
                const uint8_t* rgb = &picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3];
                pixel[0] = rgb[0];
                pixel[1] = rgb[1];
                pixel[2] = rgb[2];
                pixel[3] = static_cast<uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
            }
        }
    }
}

void LoadFont()
{
    GlyphsFromPicture(plat::LoadBitmapFile(DataFile("Font.bmp")));
}

std::vector<uint8_t> ComposeTextImage(std::string_view text, uint32_t colour)
{
    const size_t length = std::min(text.size(), static_cast<size_t>(MaxTextLength));
    const size_t width = GlyphWidth * length;
    const unsigned tint[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    std::vector<uint8_t> image(width * GlyphHeight * 4);
    for (size_t i = 0; i < length; ++i) {
        const auto& glyph = FontGlyphs[static_cast<unsigned char>(text[i])];
        for (int k = 0; k < GlyphHeight; ++k) {
            for (int j = 0; j < GlyphWidth; ++j) {
                uint8_t* out = &image[(k * width + GlyphWidth * i + j) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>(glyph[k][j][c] * tint[c] / 255);
                out[3] = glyph[k][j][3];
            }
        }
    }
    return image;
}

void DrawFontText(std::string_view text, float x, float y, float z, uint32_t colour)
{
    DrawImagesOneByOne({TextImage(text, x, y, z, colour, 0)});
}

HeadsUpImage TextImage(std::string_view text, float x, float y, float z, uint32_t colour, int batch)
{
    HeadsUpImage image;
    image.rgba = ComposeTextImage(text, colour);
    image.width = static_cast<int>(image.rgba.size() / 4 / GlyphHeight);
    image.height = GlyphHeight;
    image.x = x;
    image.y = y;
    image.z = z;
    image.batch = batch;
    return image;
}

namespace {

void DrawImageAt(const HeadsUpImage& image)
{
    if (image.width == 0 || image.height == 0)
        return;
    glRasterPos3f(image.x, image.y, image.z);
    glDrawPixels(image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
}

struct Rect {
    int left, bottom, right, top;
    bool Meets(const Rect& other) const
    {
        return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
    }
};

struct Placed {
    const HeadsUpImage* image;
    Rect rect;          // the pixels it may cover
    bool onPixel;       // its corner on a whole pixel: it can share a picture
};

struct Batch {
    std::vector<Placed> members;  // in drawing order
    Rect rect;
};

// Within this of a whole pixel, where GL puts a picture is that pixel, whatever its rounding.
constexpr float PixelSnap = 1.0f / 512;

Rect Union(const Rect& a, const Rect& b)
{
    return {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right), std::max(a.top, b.top)};
}

// The pictures GL would draw, where.
std::vector<Placed> Place(const std::vector<HeadsUpImage>& images)
{
    std::vector<Placed> placed;
    for (const HeadsUpImage& image : images) {
        if (image.width == 0 || image.height == 0)
            continue;
        glRasterPos3f(image.x, image.y, image.z);
        GLint valid = GL_FALSE;
        glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        if (!valid)
            continue;  // GL draws nothing there either
        GLfloat window[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, window);
        const float left = std::round(window[0]), bottom = std::round(window[1]);
        const bool onPixel = std::fabs(window[0] - left) <= PixelSnap && std::fabs(window[1] - bottom) <= PixelSnap;
        // Between pixels, a pixel more on each side holds whatever GL's rounding covers.
        const int l = static_cast<int>(onPixel ? left : std::floor(window[0]));
        const int b = static_cast<int>(onPixel ? bottom : std::floor(window[1]));
        const int margin = onPixel ? 0 : 1;
        placed.push_back({&image, {l - margin, b - margin, l + image.width + margin, b + image.height + margin}, onPixel});
    }
    return placed;
}

bool Alone(const Batch& batch)
{
    return !batch.members.front().onPixel;
}

// Batches whose rectangles never meet, so that their order does not matter; none when a
// picture between pixels meets another, which then cannot be composed with it.
bool Batches(const std::vector<Placed>& placed, std::vector<Batch>& batches)
{
    for (size_t i = 0; i < placed.size(); ++i) {
        const bool joins = i > 0 && placed[i].onPixel && !Alone(batches.back()) &&
                           placed[i].image->batch == placed[i - 1].image->batch;
        if (!joins)
            batches.push_back({{}, placed[i].rect});
        Batch& batch = batches.back();
        batch.members.push_back(placed[i]);
        batch.rect = Union(batch.rect, placed[i].rect);
    }
    // A batch's picture covers its whole rectangle: two that meet become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < batches.size() && !merged; ++a) {
            for (size_t b = a + 1; b < batches.size() && !merged; ++b) {
                if (!batches[a].rect.Meets(batches[b].rect))
                    continue;
                if (Alone(batches[a]) || Alone(batches[b]))
                    return false;
                Batch& into = batches[a];
                into.rect = Union(into.rect, batches[b].rect);
                into.members.insert(into.members.end(), batches[b].members.begin(), batches[b].members.end());
                // The pictures lie in one vector in drawing order.
                std::sort(into.members.begin(), into.members.end(),
                          [](const Placed& x, const Placed& y) { return x.image < y.image; });
                batches.erase(batches.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
            }
        }
    }
    return true;
}

void DrawBatch(const Batch& batch)
{
    const Placed& first = batch.members.front();
    if (batch.members.size() == 1) {
        DrawImageAt(*first.image);
        return;
    }
    const Rect& all = batch.rect;
    const int width = all.right - all.left, height = all.top - all.bottom;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    std::vector<bool> taken(static_cast<size_t>(width) * height);
    for (const Placed& member : batch.members) {
        const HeadsUpImage& image = *member.image;
        for (int row = 0; row < image.height; ++row) {
            for (int column = 0; column < image.width; ++column) {
                const size_t at = static_cast<size_t>(member.rect.bottom - all.bottom + row) * width +
                                  (member.rect.left - all.left + column);
                if (taken[at])
                    continue;
                taken[at] = true;
                std::copy_n(&image.rgba[(static_cast<size_t>(row) * image.width + column) * 4], 4, &rgba[at * 4]);
            }
        }
    }
    // The first member's raster position, moved to the batch's corner: it keeps that depth.
    glRasterPos3f(first.image->x, first.image->y, first.image->z);
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(all.left - first.rect.left),
             static_cast<GLfloat>(all.bottom - first.rect.bottom), nullptr);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

}  // namespace

void DrawImagesOneByOne(const std::vector<HeadsUpImage>& images)
{
    for (const HeadsUpImage& image : images)
        DrawImageAt(image);
}

void DrawImagesInBatches(const std::vector<HeadsUpImage>& images)
{
    std::vector<Batch> batches;
    if (!Batches(Place(images), batches)) {
        DrawImagesOneByOne(images);
        return;
    }
    for (const Batch& batch : batches)
        DrawBatch(batch);
}
