// Prints a checksum of every frame of the benchmark fight (1 000 frames) and of the scripted
// demo match (3 000 steps, a frame each), one line a frame: run it from two builds and
// compare the outputs to see that a change to the drawing keeps every pixel. Needs a
// display and the generated Data folder of the build.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "demo_match.h"
#include "fight_scene.h"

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

bool OpenGame()
{
    DataDir = QUORVEL_BUILD_DIR;
    const std::string failed = OpenFightWindow("Quorvel 3D frame sums");
    if (!failed.empty())
        std::fprintf(stderr, "%s\n", failed.c_str());
    RealFrameTime = 0.01f;
    return failed.empty();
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
