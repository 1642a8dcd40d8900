/*
 * Sets up a window and a repeatable fight for drawing. The window comes first, because loading the
 * models decides how many bots have one and the remaining slots borrow theirs. Starting the fight
 * then fills every slot, clears the rockets and runs the warm-up from a fixed seed. Extra blasts
 * are placed by the local player's position and yaw, so they are added after that.
 */
#include "fight_scene.h"

#include <cmath>
#include <numbers>

#include "Zandor_font.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"

namespace {

constexpr float MapMiddle = 64;

}  // namespace

namespace {

void LendModelsToEverySlot()
{
    const int bots = PlayerCount - 1;
    for (int p = PlayerCount; p < MaxPlayers && bots > 0; ++p) {
        // Borrowed models go round the loaded ones: with 3 bots, slots 4, 5 and 6 take models 1, 2
        // and 3. The new list only calls the old one, which must therefore stay alive.
        const int model = 1 + (p - 1) % bots;
        for (const int offset : {0, BodyListOffset}) {
            glNewList(DisplayListBase + offset + p, GL_COMPILE);
            glCallList(DisplayListBase + offset + model);
            glEndList();
        }
    }
}

}  // namespace

std::string OpenFightWindow(const char* caption)
{
    std::string error;
    if (!plat::AppInitialize(error))
        return "no display: " + error;
    plat::FormDesc desc;
    desc.caption = caption;
    desc.clientWidth = 800;
    desc.clientHeight = 600;
    desc.openGL = true;
    plat::Form* form = plat::CreateForm(desc, {});
    plat::FormShow(form);
    PlayerCount = 1;
    if (!InitOpenGL(form))
        return "the OpenGL set-up failed";
    LoadFont();
    LendModelsToEverySlot();
    return "";
}

void StartFight()
{
    SeedRandom(FightSeed);
    GenerateHeightsAndSpawns();
    ResetKillFeed();
    RocketCount = 0;
    PlayerCount = MaxPlayers;
    for (int p = 0; p < PlayerCount; ++p) {
        Players[p] = PlayerSlot{};
        Players[p].isBot = p != LocalPlayer;
        PlayerNames[p] = p == LocalPlayer ? "Player 1" : "Bot " + std::to_string(p);
        Respawn(p);
    }
    PlayerSlot& eye = Players[LocalPlayer];
    // Yaw 0 looks along +y and 90 along +x, hence x before y in atan2; AddBlastsAhead turns it
    // back with sine for x and cosine for y.
    eye.yaw = static_cast<float>(std::atan2(MapMiddle - eye.x, MapMiddle - eye.y) * 180 / std::numbers::pi);
    FrameTime = 0.01f;
    for (int frame = 0; frame < FightWarmUpFrames; ++frame)
        SimulateFrame();
}

void AddBlastsAhead()
{
    const PlayerSlot& eye = Players[LocalPlayer];
    const double yaw = eye.yaw * std::numbers::pi / 180;
    const float forwardX = static_cast<float>(std::sin(yaw)), forwardY = static_cast<float>(std::cos(yaw));
    for (int b = 0; b < BusyBlasts && RocketCount < MaxRockets; ++b) {
        // Blast 7 lands 18.5 ahead in the middle column with an age of 2.3; the five columns run
        // from -6 to 6 aside.
        const float ahead = 8.0f + 1.5f * b;
        const float aside = static_cast<float>(b % 5 - 2) * 3.0f;
        Rocket& blast = Rockets[RocketCount++];
        blast = Rocket{};
        blast.owner = 1 + b % MaxBots;
        blast.x = eye.x + forwardX * ahead + forwardY * aside;
        blast.y = eye.y + forwardY * ahead - forwardX * aside;
        blast.z = HeightAt(static_cast<int>(blast.x), static_cast<int>(blast.y)) + 1;
        blast.blastAge = 0.2f + 0.3f * static_cast<float>(b % 17);
    }
}
