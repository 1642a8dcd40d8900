// The generated Data folder: every file the game reads exists and is what it
// claims, the textures tile, the font picture matches the console font table,
// and the sounds leave headroom for three overlapping copies.
#include "test_support.h"

#include "font7x14.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// BuildDir() is joined straight onto "Data/", so it has to end in a separator. Names are given
// relative to Data with forward slashes, such as "textures/grass.bmp".
std::string DataPath(const std::string& name)
{
    return BuildDir() + "Data/" + name;
}

// Binary mode keeps CR LF pairs and sizes exactly as stored. A file that cannot be opened yields
// an empty string, not an error, so callers have to check the length or content.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian unsigned number of up to 4 bytes, starting from its highest byte: 40 01
// (hex) gives 1, then 1 << 8 | 0x40 = 320. The cast to uint8_t stops bytes from 0x80 up being
// sign-extended, and at() throws when the read leaves the file.
uint32_t Le(const std::string& bytes, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
    return v;
}

// A 24-bit Windows bitmap: BITMAPFILEHEADER, BITMAPINFOHEADER, bottom-up BGR rows
// padded to 4 bytes. The pixels come back top row first, as R, G, B.
struct Picture
{
    // Both stay 0 when the picture could not be read, which is why the tests check the size before
    // they touch pixels.
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Row-major with three bytes per pixel and no bounds check: in a 64-wide picture, x = 2, y = 1
    // starts at byte (64 + 2) * 3 = 198.
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    // The plain sum of the three channels, so it runs from 0 to 765, not 255.
    int Brightness(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2]; }
};

// Header fields that are merely wrong are reported and reading goes on. A bad signature or
// impossible size returns an empty picture, because no pixels could be located.
Picture ReadPicture(const std::string& name)
{
    const std::string file = ReadFile(DataPath(name));
    Picture picture;
    // 14 + 40 header bytes make 54, so after this check every fixed-offset read below stays inside
    // the file.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) {
        ADD_FAILURE() << name << " is not a Windows bitmap";
        return picture;
    }
    EXPECT_EQ(Le(file, 2, 4), file.size()) << name << ": file size field";
    EXPECT_EQ(Le(file, 14, 4), 40u) << name << ": BITMAPINFOHEADER";
    EXPECT_EQ(Le(file, 26, 2), 1u) << name << ": planes";
    EXPECT_EQ(Le(file, 28, 2), 24u) << name << ": bits per pixel";
    EXPECT_EQ(Le(file, 30, 4), 0u) << name << ": compression";
    // Both fields are signed in the format. A negative height marks a top-down bitmap, which the
    // check below turns away because the copy loop assumes bottom-up rows.
    const int width = static_cast<int32_t>(Le(file, 18, 4)), height = static_cast<int32_t>(Le(file, 22, 4));
    // Rounds the row up to a multiple of 4: a width of 5 takes 15 bytes, and (15 + 3) / 4 * 4 =
    // 16. A width of 112 takes 336 and needs no padding.
    const size_t offset = Le(file, 10, 4), rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || offset + rowBytes * height > file.size()) {
        ADD_FAILURE() << name << ": " << width << " x " << height << " does not fit the file";
        return picture;
    }
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        // The last stored row is the top of the picture, so y = 0 of a 64-row file reads stored
        // row 63.
        const size_t row = offset + rowBytes * (height - 1 - y);
        for (int x = 0; x < width; ++x)
            for (int channel = 2; channel >= 0; --channel)
                picture.rgb.push_back(static_cast<uint8_t>(file[row + 3 * x + channel]));
    }
    return picture;
}

// A RIFF/WAVE file's format and 16-bit samples.
struct Sound
{
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
    // Counts every sample as one moment in time, so it is right for one channel only. A rate of 0,
    // as after a failed read, gives 0 and avoids the division.
    double Seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
    int Peak() const
    {
        // Samples are widened to int before abs because -32768 has no positive counterpart in 16
        // bits. No samples means a peak of 0.
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    }
};

// Walks the chunks in file order, taking the format from "fmt " and the samples from "data" and
// stepping over others. After a failure the caller gets whatever was gathered up to then.
Sound ReadSound(const std::string& name)
{
    const std::string file = ReadFile(DataPath(name));
    Sound sound;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << name << " is not a RIFF/WAVE file";
        return sound;
    }
    // The RIFF size leaves out its own 8 bytes, the id and the size field.
    EXPECT_EQ(Le(file, 4, 4), file.size() - 8) << name << ": RIFF size";
    bool haveFormat = false, haveData = false;
    // Each chunk opens with a 4-byte id and a 4-byte size, so the loop needs 8 readable bytes to
    // go on.
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        const size_t size = Le(file, at + 4, 4), body = at + 8;
        if (body + size > file.size()) {
            ADD_FAILURE() << name << ": chunk " << id << " runs past the end";
            return sound;
        }
        if (id == "fmt ") {
            haveFormat = true;
            sound.format = Le(file, body, 2);
            sound.channels = Le(file, body + 2, 2);
            sound.rate = Le(file, body + 4, 4);
            // One channel of 16 bits is 2 bytes per sample, so 22050 Hz must state 44100 here and
            // a block alignment of 2 below.
            EXPECT_EQ(Le(file, body + 8, 4), sound.rate * 2) << name << ": bytes per second";
            EXPECT_EQ(Le(file, body + 12, 2), 2u) << name << ": block alignment";
            sound.bits = Le(file, body + 14, 2);
        } else if (id == "data") {
            EXPECT_TRUE(haveFormat) << name << ": data before fmt";
            haveData = true;
            // Stops before an odd last byte, which would be half a sample.
            for (size_t i = 0; i + 1 < size; i += 2)
                sound.samples.push_back(static_cast<int16_t>(Le(file, body + i, 2)));
        }
        // Chunks start on even offsets: a body of 5 bytes is followed by a pad byte that its size
        // does not count, so the step is 6.
        at = body + size + (size & 1);
    }
    EXPECT_TRUE(haveFormat && haveData) << name << ": fmt and data chunks";
    return sound;
}

// Splits the roster at CR LF. "Ab\r\nCd\r\n" ends its first name at 2, restarts at 4, ends the
// second at 6 and stops at 8, the text's length. An empty line becomes an empty name.
std::vector<std::string> RosterNames()
{
    const std::string text = ReadFile(DataPath("Enemies.dat"));
    std::vector<std::string> names;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "Enemies.dat: the last line has no CR LF";
            break;
        }
        names.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return names;
}

const char* const Textures[] = {"textures/grass.bmp", "textures/lava.bmp", "textures/grave.bmp", "textures/exp.bmp"};

TEST(DataFiles, PicturesAreBitmapsOfTheirSize)
{
    struct Case
    {
        std::string name;
        int width, height;
    };
    // The font sheet is 16 x 16 cells of 7 x 14 pixels: 16 * 7 = 112 and 16 * 14 = 224.
    std::vector<Case> cases = {{"Font.bmp", 112, 224}};
    for (const char* texture : Textures)
        cases.push_back({texture, 64, 64});
    // The skin list comes from the roster, so a new name in Enemies.dat requires its four pictures
    // without a change here.
    for (const std::string& bot : RosterNames())
        for (const auto& [part, size] : {std::pair{"Head", 64}, {"Body", 64}, {"Leg", 32}, {"Hand", 32}})
            cases.push_back({"Skins/" + bot + "/" + part + ".bmp", size, size});
    for (const Case& c : cases) {
        const Picture picture = ReadPicture(c.name);
        EXPECT_EQ(picture.width, c.width) << c.name;
        EXPECT_EQ(picture.height, c.height) << c.name;
    }
}

TEST(DataFiles, RosterNamesMatchTheSkinFolders)
{
    const std::vector<std::string> names = RosterNames();
    // A missing Enemies.dat reads as no names at all, and this lower bound is what makes that
    // fail.
    EXPECT_GE(names.size(), 7u);
    EXPECT_LE(names.size(), 9u);
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("Skins")))
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    EXPECT_EQ(folders, std::set<std::string>(names.begin(), names.end())) << "one skin folder per bot, no other";
    // The sets above hide duplicates: the name twice with one folder still compares equal there,
    // but here 1 is not 2.
    EXPECT_EQ(folders.size(), names.size()) << "names are distinct";
    for (const std::string& name : names) {
        EXPECT_GE(name.size(), 3u) << name;
        EXPECT_LE(name.size(), 10u) << name << " is long for the kill feed";
        // isalpha is undefined for negative values, hence the cast. all_of accepts an empty name,
        // which the length check has already reported.
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            << "\"" << name << "\" should be letters only";
    }
}

// The step from the last column to the first (and the last row to the first) is
// what the eye sees at every repeat: it must look like any step inside.
TEST(Textures, TileWithoutASeam)
{
    for (const char* name : Textures) {
        const Picture picture = ReadPicture(name);
        ASSERT_EQ(picture.width, 64) << name;
        auto step = [&](int x0, int y0, int x1, int y1) {
            int sum = 0;
            for (int channel = 0; channel < 3; ++channel)
                sum += std::abs(picture.At(x0, y0)[channel] - picture.At(x1, y1)[channel]);
            return sum;
        };
        // Each total covers 64 lines. The inside sums add the average of a line's 63 neighbouring
        // steps and the wrap sums add its one step across the edge, so the two compare directly.
        double insideX = 0, insideY = 0, wrapX = 0, wrapY = 0;
        for (int a = 0; a < 64; ++a) {
            for (int b = 0; b + 1 < 64; ++b) {
                insideX += step(b, a, b + 1, a) / 63.0;
                insideY += step(a, b, a, b + 1) / 63.0;
            }
            wrapX += step(63, a, 0, a);
            wrapY += step(a, 63, a, 0);
        }
        // The 64 allows one extra unit per row, so a nearly flat texture can pass. With an average
        // inside step of 10, insideX is 640 and the limit is 1024, or 16 per row.
        EXPECT_LE(wrapX, 1.5 * insideX + 64) << name << ": seam between the right and left columns";
        EXPECT_LE(wrapY, 1.5 * insideY + 64) << name << ": seam between the bottom and top rows";
    }
}

// Grass is repeated 128 times across the land with no mipmaps: little contrast
// keeps it from shimmering in the distance.
TEST(Textures, GrassIsGreenAndQuiet)
{
    const Picture grass = ReadPicture("textures/grass.bmp");
    ASSERT_EQ(grass.width, 64);
    double sum = 0, squares = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* c = grass.At(x, y);
            EXPECT_GT(c[1], c[0]);
            EXPECT_GT(c[1], c[2]);
            sum += grass.Brightness(x, y) / 3.0;
            squares += std::pow(grass.Brightness(x, y) / 3.0, 2);
        }
    // Variance is the mean of the squares less the square of the mean, over 64 * 64 = 4096 pixels.
    // Half at 90 and half at 110 gives 10100 - 10000 = 100, a deviation of 10, which just fails.
    const double mean = sum / 4096, deviation = std::sqrt(squares / 4096 - mean * mean);
    EXPECT_LT(deviation, 10) << "brightness spread of the grass";
}

// Lava and the blast glow: red leads green leads blue; lava also shows dark crust.
TEST(Textures, LavaAndBlastGlow)
{
    for (const char* name : {"textures/lava.bmp", "textures/exp.bmp"}) {
        const Picture picture = ReadPicture(name);
        ASSERT_EQ(picture.width, 64) << name;
        int bright = 0, dark = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* c = picture.At(x, y);
                EXPECT_TRUE(c[0] >= c[1] && c[1] >= c[2]) << name << " at " << x << ", " << y;
                bright += c[0] > 240 && c[1] > 180;
                // A sum under 150 means an average below 50 per channel. It is counted for both
                // pictures but checked for lava only.
                dark += picture.Brightness(x, y) < 150;
            }
        EXPECT_GT(bright, 100) << name << ": yellow-hot parts";
        if (std::string(name) == "textures/lava.bmp") {
            EXPECT_GT(dark, 200) << "lava crust";
        }
    }
}

// Cell 16 * row + column of the font picture is the console font's glyph of that byte.
TEST(FontPicture, CellsHoldTheConsoleGlyphs)
{
    const Picture font = ReadPicture("Font.bmp");
    ASSERT_EQ(font.width, 112);
    ASSERT_EQ(font.height, 224);
    // Bit 6 of a font row is its leftmost pixel, so 0x40 lights x = 0. Cell 0xE9 is 233: column 9,
    // row 14, with its corner at pixel (63, 196).
    auto cellMatches = [&](int cell, int glyph) {
        for (int y = 0; y < Font7x14Height; ++y)
            for (int x = 0; x < Font7x14Width; ++x) {
                const bool lit = font.Brightness(cell % 16 * 7 + x, cell / 16 * 14 + y) > 0;
                if (lit != static_cast<bool>(Font7x14[glyph][y] >> (6 - x) & 1))
                    return false;
            }
        return true;
    };
    auto cellLit = [&](int cell) {
        int lit = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 7; ++x)
                lit += font.Brightness(cell % 16 * 7 + x, cell / 16 * 14 + y) > 0;
        return lit;
    };
    // The cell-by-cell comparison would also hold if picture and table were both blank, so a few
    // cells are first checked for ink of their own.
    EXPECT_GT(cellLit('A'), 10) << "\"A\" has a glyph";
    EXPECT_EQ(cellLit(' '), 0) << "the blank is black";
    EXPECT_GT(cellLit(0xE9), 10);
    EXPECT_TRUE(cellMatches(0xE9, 0xE9));
    // Shows that cellMatches can say no, without which its other results would mean little.
    EXPECT_FALSE(cellMatches(0xE9, 'e')) << "\"é\" is not \"e\"";
    for (int cell = 0; cell < 256; ++cell)
        EXPECT_TRUE(cellMatches(cell, cell)) << "cell " << cell;
    // ASSERT stops at the first wrong value; EXPECT could print a failure for each of 112 * 224 *
    // 3 = 75264 bytes.
    for (size_t i = 0; i < font.rgb.size(); ++i)
        ASSERT_TRUE(font.rgb[i] == 0 || font.rgb[i] == 255) << "white glyphs on black only";
}

TEST(Sounds, PcmWithHeadroomForThreeCopies)
{
    struct Case
    {
        const char* name;
        double minSeconds, maxSeconds;
    };
    const Case cases[] = {{"Sounds/fire.wav", 0.3, 0.5}, {"Sounds/exp.wav", 0.8, 1.6}};
    for (const Case& c : cases) {
        const Sound sound = ReadSound(c.name);
        EXPECT_EQ(sound.format, 1u) << c.name << ": PCM";
        EXPECT_EQ(sound.channels, 1u) << c.name;
        EXPECT_EQ(sound.bits, 16u) << c.name;
        EXPECT_TRUE(sound.rate == 22050 || sound.rate == 44100) << c.name << ": " << sound.rate;
        EXPECT_GE(sound.Seconds(), c.minSeconds) << c.name;
        EXPECT_LE(sound.Seconds(), c.maxSeconds) << c.name;
        EXPECT_GT(sound.Peak(), 3000) << c.name << " is nearly silent";
        // The highest peak that passes is 10922, since 3 * 10922 = 32766.
        EXPECT_LT(3 * sound.Peak(), 32767) << c.name << ": three copies summed clip";
        // It ends in silence, so stopping leaves no click.
        ASSERT_FALSE(sound.samples.empty());
        EXPECT_LT(std::abs(static_cast<int>(sound.samples.back())), 100) << c.name;
    }
}

// The explosion booms first and rumbles on: its loudness falls over the second.
TEST(Sounds, ExplosionDecays)
{
    const Sound sound = ReadSound("Sounds/exp.wav");
    // With a rate of 0 each window below would be empty and loudness would divide by zero.
    ASSERT_GT(sound.rate, 0u);
    // Root mean square of the samples between two times in seconds. The divisor is the full
    // window, so any part beyond the end of the sound counts as silence.
    auto loudness = [&](double from, double to) {
        double sum = 0;
        const size_t a = static_cast<size_t>(from * sound.rate), b = static_cast<size_t>(to * sound.rate);
        for (size_t i = a; i < b && i < sound.samples.size(); ++i)
            sum += static_cast<double>(sound.samples[i]) * sound.samples[i];
        return std::sqrt(sum / static_cast<double>(b - a));
    };
    // Three windows of a tenth of a second, about 2205 samples each at 22050 Hz. They are long
    // enough to average out single swings of the wave.
    const double start = loudness(0, 0.1), middle = loudness(0.4, 0.5), late = loudness(0.8, 0.9);
    EXPECT_GT(start, 2 * middle);
    EXPECT_GT(middle, late);
    EXPECT_GT(late, 50) << "the rumble still sounds after 0.8 s";
}

// Compares the shirts: the upper half of the body sphere, on the back, away from the emblem.
TEST(Skins, EveryBotHasItsOwnColours)
{
    const std::vector<std::string> names = RosterNames();
    std::vector<std::array<double, 3>> bodies;
    for (const std::string& name : names) {
        const Picture body = ReadPicture("Skins/" + name + "/Body.bmp");
        ASSERT_EQ(body.width, 64) << name;
        std::array<double, 3> mean{};
        // 24 rows by 12 columns. Each pixel is divided by 288 as it is added, so the sums end up
        // as the mean colour.
        for (int y = 36; y < 60; ++y)
            for (int x = 0; x < 12; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    mean[channel] += body.At(x, y)[channel] / (24.0 * 12);
        bodies.push_back(mean);
    }
    // Starting b after a compares each pair once and no bot with itself. bodies and names share
    // their indices.
    for (size_t a = 0; a < bodies.size(); ++a)
        for (size_t b = a + 1; b < bodies.size(); ++b) {
            // Sums the channel differences: (200, 40, 40) against (180, 50, 45) gives 20 + 10 + 5
            // = 35, too close to pass.
            const double distance = std::abs(bodies[a][0] - bodies[b][0]) + std::abs(bodies[a][1] - bodies[b][1]) +
                                    std::abs(bodies[a][2] - bodies[b][2]);
            EXPECT_GT(distance, 40) << names[a] << " and " << names[b] << " look alike";
        }
}

// GLU wraps the picture's top row round the bottom of the head and puts its middle
// column in front: the face belongs in the middle columns of the lower half.
TEST(Skins, FaceSitsOnTheFrontOfTheHead)
{
    for (const std::string& name : RosterNames()) {
        const Picture head = ReadPicture("Skins/" + name + "/Head.bmp");
        ASSERT_EQ(head.width, 64) << name;
        // How far the picture's rows [top, bottom) and columns [left, right) stray from their mean colour.
        auto detail = [&](int left, int right, int top, int bottom) {
            double sum = 0;
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x, ++n)
                    sum += head.Brightness(x, y);
            // The mean has to be known before the spread, hence two passes. Dividing by the pixel
            // count lets the 20-column face be compared with the 10-column back.
            const double mean = sum / n;
            double spread = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    spread += std::abs(head.Brightness(x, y) - mean) / n;
            return spread;
        };
        const double face = detail(22, 42, 30, 44);
        EXPECT_GT(face, 2 * detail(0, 10, 30, 44)) << name << ": the face, not the back of the head";
        // Rows 4 to 17 lie near the top of the picture, which ends up low on the head. The same
        // columns are used, so only the height differs.
        EXPECT_GT(face, 2 * detail(22, 42, 4, 18)) << name << ": the face, not the chin";
    }
}

} // namespace
