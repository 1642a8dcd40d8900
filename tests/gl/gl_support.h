// Helpers of the GL tests: small Data folders written on the spot, a shown 800 x 600
// GL form, pixels read back from the back buffer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {
struct Form;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// True when a display is there and the platform opened it; tests fail otherwise.
bool HaveDisplay();
#define REQUIRE_DISPLAY() \
    ASSERT_TRUE(HaveDisplay()) << "no display: set DISPLAY (for instance to an Xvfb server) to run the GL tests"

// A 24-bit Windows bitmap; pixel(x, y) with y = 0 the top row.
void WriteBmp(const std::string& path, int width, int height, const std::function<Rgb(int x, int y)>& pixel);
void WriteFile(const std::string& path, const std::string& contents);

// The colours of the pictures MakeDataDir writes.
constexpr Rgb GrassColour{40, 160, 40};
constexpr Rgb LavaColour{255, 120, 0};  // the lava picture's left half
constexpr Rgb LavaDark{90, 0, 0};        // and its right half
constexpr Rgb CliffColour{120, 120, 120};
constexpr Rgb BlastColour{255, 0, 0};
// Skins: the middle half of the head and body pictures (s 0.25 .. 0.75, the model's front)
// is red, the outer half blue; hands are green, legs grey.
constexpr Rgb SkinFront{255, 0, 0};
constexpr Rgb SkinBack{0, 0, 255};
constexpr Rgb HandColour{0, 255, 0};

// A fresh folder holding Data/textures with the four world pictures and Data/Font.bmp
// (every cell white from '!' up, the cells below black); returned with a trailing '/'.
std::string MakeDataDir();
// Data/Skins/<name>/ with the four skin pictures.
void WriteSkins(const std::string& dataDir, const std::string& name);
void WriteRoster(const std::string& dataDir, const std::string& contents);

// The console's lines, oldest first.
std::vector<std::string> ConsoleLines();
// True when the console shows this message, also when it was wrapped over several lines.
bool ConsoleShows(const std::string& message);

// A shown borderless 800 x 600 form with a GL surface; destroyed with the object.
class GlForm {
public:
    GlForm();
    ~GlForm();
    GlForm(const GlForm&) = delete;
    GlForm& operator=(const GlForm&) = delete;
    plat::Form* form = nullptr;
};

// A shown form with the whole OpenGL set-up done over a Data folder, shared by the tests of a
// suite: Open it in SetUpTestSuite, Close it in TearDownTestSuite.
class GlSession {
public:
    void Open(const std::string& dataDir);
    // Open over a fresh MakeDataDir holding these bots' skins and roster, the font loaded.
    void OpenWithBots(const std::vector<std::string>& bots);
    // The same with bots "Bot1" .. "Bot<count>".
    void OpenWithBots(int count);
    void Close();
    bool ready = false;
    std::string dataDir;

private:
    GlForm* window_ = nullptr;
};

// A pixel of the back buffer, (0, 0) the bottom-left corner as in GL window coordinates.
Rgb BackPixel(int x, int y);
// The back buffer's whole 800 x 600 picture, bottom row first. With QUORVEL_GL_SHOTS naming a
// folder, each picture read is also saved there as <test>_<n>.ppm, to look at a failing frame.
std::vector<Rgb> BackBuffer();
