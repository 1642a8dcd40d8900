/*
 * Gives the GL tests their surroundings: bitmaps, skins and rosters written into temporary Data
 * folders, an 800 x 600 window set up for OpenGL over such a folder, and the drawn picture read
 * back as colours. One global test environment opens the platform before the first test; after the
 * last it closes the platform and deletes the folders that MakeDataDir listed with it. A session
 * resets the game state, points DataDir at a folder, creates the window and then starts OpenGL;
 * Close undoes the last two in reverse order.
 */
#include "gl_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Zandor_con.h"
#include "Zandor_font.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class PlatformEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        // Without DISPLAY the platform is not even tried; opened then stays false and TearDown
        // skips AppFinalize.
        opened = std::getenv("DISPLAY") != nullptr && plat::AppInitialize(error);
    }
    void TearDown() override
    {
        if (opened)
            plat::AppFinalize();
        std::error_code ignored;
        for (const std::string& dir : tempDirs)
            fs::remove_all(dir, ignored);
    }
    bool opened = false;
    std::vector<std::string> tempDirs;
};

// Registered during static initialization, so before the tests run. Google Test owns and deletes
// the object; this pointer only reaches its fields.
PlatformEnvironment* Environment =
    static_cast<PlatformEnvironment*>(::testing::AddGlobalTestEnvironment(new PlatformEnvironment));

// Appends the lowest bytes of value, least significant first, whatever the host's byte order: 54
// in 4 bytes gives 36 00 00 00 in hex.
void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void SaveShot(const std::string& folder, const std::vector<Rgb>& pixels)
{
    // Counts on across tests, so pictures saved by one process never overwrite each other.
    static int shot = 0;
    // Null when no test is running, for instance in SetUpTestSuite.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "shot";
    std::string ppm = "P6\n800 600\n255\n";
    // PPM wants the top row first, while pixels starts with the bottom one.
    for (int y = 599; y >= 0; --y)
        for (int x = 0; x < 800; ++x)
            for (const int c : {pixels[y * 800 + x].r, pixels[y * 800 + x].g, pixels[y * 800 + x].b})
                ppm.push_back(static_cast<char>(c));
    WriteFile(folder + "/" + name + "_" + std::to_string(shot++) + ".ppm", ppm);
}

}  // namespace

bool HaveDisplay()
{
    return Environment->opened;
}

void WriteFile(const std::string& path, const std::string& contents)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void WriteBmp(const std::string& path, int width, int height, const std::function<Rgb(int x, int y)>& pixel)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 7 needs 21 bytes and takes 24.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * height);
    std::string out = "BM";
    // The pixels start after 54 bytes of headers: 14 for the file, 40 for the picture.
    PutLE(out, 54 + imageBytes, 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, static_cast<uint32_t>(width), 4);
    // A positive height marks the rows as stored bottom up, which the loop below follows.
    PutLE(out, static_cast<uint32_t>(height), 4);
    PutLE(out, 1, 2);
    PutLE(out, 24, 2);
    PutLE(out, 0, 4);
    PutLE(out, imageBytes, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            // BMP stores blue, green, red.
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
        }
        out.append(rowBytes - width * 3, '\0');
    }
    WriteFile(path, out);
}

namespace {

void WriteUniform(const std::string& path, int size, Rgb colour)
{
    WriteBmp(path, size, size, [&](int, int) { return colour; });
}

}  // namespace

// The process id and the counter keep folders apart between parallel test programs and between
// calls. One left by an earlier process with the same id is removed first, so the folder starts
// empty.
std::string MakeDataDir()
{
    static std::atomic<int> counter{0};
    const std::string dir = (fs::temp_directory_path() / ("quorvel_gl_" + std::to_string(getpid()) + "_" +
                                                          std::to_string(counter++)))
                                .string() +
                            "/";
    fs::remove_all(dir);
    Environment->tempDirs.push_back(dir);
    WriteUniform(dir + "Data/textures/grass.bmp", 64, GrassColour);
    WriteBmp(dir + "Data/textures/lava.bmp", 64, 64, [](int x, int) { return x < 32 ? LavaColour : LavaDark; });
    WriteUniform(dir + "Data/textures/grave.bmp", 64, CliffColour);
    WriteUniform(dir + "Data/textures/exp.bmp", 64, BlastColour);
    WriteBmp(dir + "Data/Font.bmp", 112, 224, [](int x, int y) {
        // 16 by 16 cells of 7 x 14 pixels, numbered by character code: x = 10, y = 28 lies in row
        // 2, column 1, so code 33, '!', the first white one.
        const int code = 16 * (y / 14) + x / 7;
        return code > ' ' ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    });
    return dir;
}

void WriteSkins(const std::string& dataDir, const std::string& name)
{
    const std::string folder = dataDir + "Data/Skins/" + name + "/";
    const auto frontAndBack = [](int x, int) { return x >= 16 && x < 48 ? SkinFront : SkinBack; };
    WriteBmp(folder + "Head.bmp", 64, 64, frontAndBack);
    WriteBmp(folder + "Body.bmp", 64, 64, frontAndBack);
    WriteUniform(folder + "Leg.bmp", 32, {128, 128, 128});
    WriteUniform(folder + "Hand.bmp", 32, HandColour);
}

void WriteRoster(const std::string& dataDir, const std::string& contents)
{
    WriteFile(dataDir + "Data/Enemies.dat", contents);
}

std::vector<std::string> ConsoleLines()
{
    return {ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count};
}

bool ConsoleShows(const std::string& message)
{
    // Joined with nothing between the lines, so a message matches across a wrap only if the wrap
    // kept its every character, spaces included.
    std::string text;
    for (const std::string& line : ConsoleLines())
        text += line;
    return text.find(message) != std::string::npos;
}

GlForm::GlForm()
{
    plat::FormDesc desc;
    desc.caption = "Quorvel 3D GL test";
    desc.clientWidth = 800;
    desc.clientHeight = 600;
    desc.openGL = true;
    form = plat::CreateForm(desc, {});
    plat::FormShow(form);
}

GlForm::~GlForm()
{
    plat::DestroyForm(form);
}

// DataDir and PlayerCount are set after the reset, so that it cannot undo them. When InitOpenGL
// fails, ready is false but the window exists, so Close is still needed. Close before opening
// again: window_ is overwritten here.
void GlSession::Open(const std::string& dataDir)
{
    if (!HaveDisplay())
        return;
    ResetGameState();
    DataDir = dataDir;
    PlayerCount = 1;
    window_ = new GlForm;
    ready = InitOpenGL(window_->form);
}

// The skins and the roster, one name per line in the order given, are on disk before Open starts
// OpenGL over the folder. The font is loaded only if that worked.
void GlSession::OpenWithBots(const std::vector<std::string>& bots)
{
    if (!HaveDisplay())
        return;
    std::string roster;
    dataDir = MakeDataDir();
    for (const std::string& bot : bots) {
        WriteSkins(dataDir, bot);
        roster += bot + "\n";
    }
    WriteRoster(dataDir, roster);
    Open(dataDir);
    if (ready)
        LoadFont();
}

void GlSession::OpenWithBots(int count)
{
    std::vector<std::string> bots;
    for (int b = 1; b <= count; ++b)
        bots.push_back("Bot" + std::to_string(b));
    OpenWithBots(bots);
}

// ShutdownOpenGL is given the form, so it has to run before the delete destroys it. A second call,
// or one after Open found no display, does nothing.
void GlSession::Close()
{
    if (window_ == nullptr)
        return;
    ShutdownOpenGL(window_->form);
    delete window_;
    window_ = nullptr;
    ready = false;
}

// Call it before the buffers are swapped: a swap leaves the back buffer's contents undefined.
Rgb BackPixel(int x, int y)
{
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

std::vector<Rgb> BackBuffer()
{
    std::vector<uint8_t> bytes(800 * 600 * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<Rgb> pixels(800 * 600);
    // Alpha is dropped. Pixel (x, y) ends up at y * 800 + x, so (10, 2) is at 1610.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]};
    if (const char* folder = std::getenv("QUORVEL_GL_SHOTS"))
        SaveShot(folder, pixels);
    return pixels;
}
