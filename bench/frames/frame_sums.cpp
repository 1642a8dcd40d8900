// Prints a checksum of every frame of the benchmark fight (1 000 frames) and of the scripted
// demo match (3 000 steps, a frame each), one line a frame: run it from two builds and
// compare the outputs to see that a change to the drawing keeps every pixel. Needs a
// display and the generated Data folder of the build.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Untfont.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "application.h"
#include "demo_match.h"
#include "fight_scene.h"
#include "forms.h"

namespace {

constexpr int FightFramesSummed = 1000;
constexpr int DemoFramesSummed = 3000;

uint64_t BackBufferSum()
{
    static std::vector<uint8_t> bytes(800 * 600 * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    uint64_t sum = 14695981039346656037ull;  // FNV-1a over red, green and blue
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 4 == 3)
            continue;
        sum = (sum ^ bytes[i]) * 1099511628211ull;
    }
    return sum;
}

void PrintFrame(const char* scene, int frame)
{
    DrawFrame();
    std::printf("%s %d %016llx\n", scene, frame, static_cast<unsigned long long>(BackBufferSum()));
}

// The render benchmarks' set-up.
bool OpenGame()
{
    std::string error;
    if (!plat::AppInitialize(error)) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return false;
    }
    plat::FormDesc desc;
    desc.caption = "Quorvel 3D frame sums";
    desc.clientWidth = 800;
    desc.clientHeight = 600;
    desc.openGL = true;
    plat::Form* form = plat::CreateForm(desc, {});
    plat::FormShow(form);
    DataDir = QUORVEL_BUILD_DIR;
    PlayerCount = 1;
    if (!InitOpenGL(form)) {
        std::fprintf(stderr, "the OpenGL set-up failed\n");
        return false;
    }
    LoadFont();
    LendModelsToEverySlot();
    RealFrameTime = 0.01f;
    return true;
}

}  // namespace

int main()
{
    if (!OpenGame())
        return 1;
    StartFight();
    for (int frame = 0; frame < FightFramesSummed; ++frame) {
        SimulateFrame();
        PrintFrame("fight", frame);
    }
    StartDemoMatch(MaxPlayers);
    ScriptedMatch match;
    for (int frame = 0; frame < DemoFramesSummed; ++frame) {
        match.Play(1);
        PrintFrame("demo", frame);
    }
    return 0;
}
