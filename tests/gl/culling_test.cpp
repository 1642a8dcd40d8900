// Drawing only what the view can show changes no pixel: each scene is drawn as before the
// terrain tiles (the whole terrain list, every rocket and model) and as the game draws it,
// and the two pictures must match everywhere. So do the other savings: the models' shared
// spheres, the rockets' list and the heads-up layer's composed pictures, against each sphere
// and text line sent on its own, and the terrain tiles' vertices sent before their lists are
// compiled. Also: the fight the benchmarks draw is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "Zandor_font.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "fight_scene.h"
#include "gl_support.h"
#include "test_support.h"

namespace {

constexpr int Bots = 6;
constexpr float HalfWidthDegrees = 53.130102f;  // atan(4/3): the edge of the view at fov 90

struct Vec {
    float x, y;
};

// The point distance ahead of the local player, turned by degrees from its heading.
Vec Ahead(float distance, float degrees)
{
    const PlayerSlot& eye = Players[LocalPlayer];
    const double a = (eye.yaw + degrees) * std::numbers::pi / 180;
    return {eye.x + distance * static_cast<float>(std::sin(a)), eye.y + distance * static_cast<float>(std::cos(a))};
}

float Ground(float x, float y)
{
    return std::max(0.0f, HeightAt(static_cast<int>(x), static_cast<int>(y)));
}

void PlaceEye(float x, float y, float yaw, float pitch, float above = 0)
{
    PlayerSlot& eye = Players[LocalPlayer];
    eye.x = x;
    eye.y = y;
    eye.z = Ground(x, y) + above;
    eye.yaw = yaw;
    eye.pitch = pitch;
}

// Bot b stands distance ahead, turned by degrees; heightOffset lifts it from the ground.
void PlaceBot(int b, float distance, float degrees, float heightOffset = 0)
{
    const Vec at = Ahead(distance, degrees);
    Players[b].x = at.x;
    Players[b].y = at.y;
    Players[b].z = Ground(at.x, at.y) + heightOffset;
    Players[b].yaw = 37.0f * b;
    Players[b].pitch = 10.0f * b - 30;
}

void AddRocket(float x, float y, float z, float blastAge)
{
    Rockets[RocketCount++] = Rocket{1, 0, 1, 0, x, y, z, blastAge};
}

// The eye's own position, height as seen (2.5 above the feet).
void AddRocketAhead(float distance, float degrees, float height, float blastAge)
{
    const Vec at = Ahead(distance, degrees);
    AddRocket(at.x, at.y, Players[LocalPlayer].z + 2.5f + height, blastAge);
}

struct Scene {
    const char* name;
    int fov;
    std::function<void()> stage;
};

// The island's middle is (64, 64); the land reaches 64 units from it.
const Scene Scenes[] = {
    {"bots half in and half out at the edges of the view", 90,
     [] {
         PlaceEye(64, 40, 10, 0);
         PlaceBot(1, 12, HalfWidthDegrees);
         PlaceBot(2, 12, -HalfWidthDegrees);
         PlaceBot(3, 20, HalfWidthDegrees + 4);     // its sphere just reaches in
         PlaceBot(4, 20, -HalfWidthDegrees - 12);   // wholly out
         PlaceBot(5, 8, 0, 8.5f);                   // half above the top edge
         PlaceBot(6, 8, 180);                       // behind the eye
         AddRocketAhead(15, HalfWidthDegrees, 0, 0);
         AddRocketAhead(15, -HalfWidthDegrees, 0, 2.6f);
         // Centres out of view by more than a rocket's radius, less than these reach.
         AddRocketAhead(15, HalfWidthDegrees + 1.2f, 0, 0);
         AddRocketAhead(15, -HalfWidthDegrees - 6, 0, 2.6f);
         AddRocketAhead(10, 20, 10.5f, 1.9f);
     }},
    {"the eye inside a blast", 90,
     [] {
         PlaceEye(50, 50, 45, 0);
         AddRocketAhead(0.5f, 0, 0, 3.8f);
         AddRocketAhead(0, 0, 0, 0.8f);  // smaller than the distance to the near plane
         PlaceBot(1, 6, 10);
     }},
    {"rockets passing the near plane", 90,
     [] {
         PlaceEye(70, 30, -20, 5);
         for (const float distance : {0.6f, 0.9f, 1.0f, 1.1f, 1.4f})
             AddRocketAhead(distance, distance * 20 - 20, 0, 0);
         AddRocketAhead(1.0f, 30, 0, 0.5f);
         PlaceBot(1, 1.5f, 0, -2.5f);  // the head's centre at the eye, half a unit ahead
     }},
    {"a field of view of 10 degrees", 10,
     [] {
         PlaceEye(64, 20, 0, -2);
         PlaceBot(1, 40, 4);
         PlaceBot(2, 40, -4.5f);
         PlaceBot(3, 60, 0);
         PlaceBot(4, 30, 20);
         AddRocketAhead(35, 3, 0, 2.0f);
         AddRocketAhead(50, -2, 1, 0);
     }},
    {"a field of view of 120 degrees", 120,
     [] {
         PlaceEye(30, 64, 90, 0);
         PlaceBot(1, 5, 62);
         PlaceBot(2, 5, -66);
         PlaceBot(3, 10, 85);
         PlaceBot(4, 10, 100);
         AddRocketAhead(4, 70, 0, 1.4f);
         AddRocketAhead(6, -80, 0, 0);
     }},
    {"looking straight up", 90,
     [] {
         PlaceEye(64, 64, 0, 90);
         PlaceBot(1, 2, 0, 6);
         PlaceBot(2, 3, 120, 4);
         AddRocketAhead(0.5f, 0, 8, 2.9f);
         AddRocketAhead(1, 90, 1.2f, 0);
     }},
    {"looking straight down", 90,
     [] {
         PlaceEye(64, 64, 0, -90, 6);
         PlaceBot(1, 2, 0);
         PlaceBot(2, 3, 200);
         AddRocketAhead(1, 45, -7, 1.7f);
         AddRocketAhead(0.3f, 0, -1.3f, 0);
     }},
    {"at the island's edge looking out", 90,
     [] {
         PlaceEye(64, 2.5f, 180, -8);
         PlaceBot(1, 6, 30);
         PlaceBot(2, 10, 180);
         AddRocketAhead(12, -10, -5, 3.5f);
         AddRocketAhead(20, 180, 0, 0);
     }},
    {"at the island's edge looking in", 90,
     [] {
         PlaceEye(64, 2.5f, 0, -3);
         for (int b = 1; b <= Bots; ++b)
             PlaceBot(b, 10.0f * b, 12.0f * b - 40);
         for (int r = 0; r < 12; ++r)
             AddRocketAhead(5.0f + 9 * r, 25.0f - 5 * r, 1, r % 3 == 0 ? 0.2f + 0.3f * r : 0);
     }},
    {"over the lava, facing the cliffs of the shore", 90,
     [] { PlaceEye(64, -6, 0, -10); }},
    {"over the lava, looking steeply down at it", 90,
     [] { PlaceEye(64, -20, 180, -60); }},
    // The bottom edge runs at 45 degrees: each head's top shows above it, while the feet
    // lie farther below it than a model's radius (the first) or the body's centre more
    // than the head's (the second) would reach.
    {"two bots below the view, only their heads in it", 90,
     [] {
         PlaceEye(64, 40, 0, 0, 10);
         const float edge = Players[LocalPlayer].z + 2.5f - 3;  // 3 ahead
         const float drops[] = {2.83f, 3.08f};
         for (int b = 1; b <= 2; ++b) {
             Players[b].x = 64 + (b == 1 ? -1.5f : 1.5f);
             Players[b].y = 43;
             Players[b].z = edge - drops[b - 1];
         }
     }},
    {"high above, seeing the whole island", 90,
     [] {
         PlaceEye(64, -70, 0, -38, 90);
         for (int b = 1; b <= Bots; ++b)
             PlaceBot(b, 60.0f + 10 * b, 8.0f * b - 25);
         AddRocketAhead(120, 0, -40, 4.4f);
     }},
};

// The bot models as they were compiled before the shared spheres: each list makes its own.
void CompileModelsSphereBySphere()
{
    struct Step {
        int skin;
        float dx, dy, dz;
        double radius;
    };
    constexpr Step Body[] = {{1, 0, 0, -1.25f, 1.0}, {2, 0.5f, 0, -1, 0.25}, {-1, -1, 0, 0, 0.25},
                             {3, 0, -1, 1.25f, 0.25}, {-1, 1, 0, 0, 0.25}};
    for (int p = 1; p < PlayerCount; ++p) {
        const int skins = SkinEntriesPerSlot * p;
        glNewList(DisplayListBase + p, GL_COMPILE);
        glBindTexture(GL_TEXTURE_2D, TextureNames[skins]);
        gluSphere(SphereQuadric, 0.5, 20, 20);
        glEndList();
        glNewList(DisplayListBase + BodyListOffset + p, GL_COMPILE);
        for (const Step& step : Body) {
            if (step.skin >= 0)
                glBindTexture(GL_TEXTURE_2D, TextureNames[skins + step.skin]);
            glTranslatef(step.dx, step.dy, step.dz);
            gluSphere(SphereQuadric, step.radius, 20, 20);
        }
        glEndList();
    }
}

}  // namespace

// Six bots with their own skins on a generated map; the terrain compiled both as tiles
// and as the one list that the frame drew before.
class CullingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> bots;
        for (int b = 1; b <= Bots; ++b)
            bots.push_back("Bot" + std::to_string(b));
        session.OpenWithBots(bots);
        rosterPlayers = PlayerCount;
    }
    static void TearDownTestSuite() { session.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(session.ready);
        ASSERT_EQ(rosterPlayers, Bots + 1);
        ResetGameState();
        DataDir = session.dataDir;
        PlayerCount = Bots + 1;
        for (int p = 0; p < PlayerCount; ++p) {
            PlayerNames[p] = p == 0 ? "Me" : "Bot" + std::to_string(p);
            Players[p].isBot = p != 0;
            Players[p].x = Players[p].y = 300;  // out of the way until a scene places it
        }
        KillFeed.count = 0;
        LavaScrollS = 0.3f;
        LavaScrollT = 0.7f;
        FrameTime = 0;  // the lava stands still between the two pictures
        SeedRandom(11);
        GenerateHeightsAndSpawns();
        CompileTerrainTiles();
        CompileTerrainList();
    }
    void TearDown() override
    {
        ViewCulling = true;
        DrawSavings = true;
        ApplyProjection(90);
    }

    // The scene alone: the other bots out of the way, no rockets, its field of view.
    static void Stage(const Scene& scene)
    {
        for (int p = 1; p < PlayerCount; ++p)
            Players[p].x = Players[p].y = 300;
        RocketCount = 0;
        ApplyProjection(scene.fov);
        scene.stage();
    }

    static std::vector<Rgb> Frame(bool culling)
    {
        ViewCulling = culling;
        DrawFrame();
        return BackBuffer();
    }
    // The pixels where the two pictures differ.
    static int Differences(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b ? 1 : 0;
        return count;
    }

    static inline GlSession session;
    static inline int rosterPlayers = 0;
};

TEST_F(CullingTest, EveryPixelIsTheSameWithAndWithoutCulling)
{
    for (const Scene& scene : Scenes) {
        SCOPED_TRACE(scene.name);
        GameSettings.fov = scene.fov;
        Stage(scene);
        const std::vector<Rgb> everything = Frame(false);
        const std::vector<Rgb> culled = Frame(true);
        EXPECT_EQ(Differences(everything, culled), 0);
        const auto notSky = [](Rgb c) { return c.r != c.g || c.b != 255; };
        EXPECT_GT(std::count_if(culled.begin(), culled.end(), notSky), 1000) << "the scene shows something";
    }
}

TEST_F(CullingTest, EveryPixelIsTheSameWithAndWithoutTheSavings)
{
    std::vector<std::vector<Rgb>> saved;
    const auto drawEveryScene = [&](const std::function<void(const char*, std::vector<Rgb>)>& take) {
        for (const Scene& scene : Scenes) {
            for (int p = 1; p < PlayerCount; ++p)
                Players[p].x = Players[p].y = 300;
            RocketCount = 0;
            ApplyProjection(scene.fov);
            scene.stage();
            // Scores of every width, a name that runs into its score and a kill-feed line
            // across the scoreboard: where pictures meet, the first one drawn keeps the pixel.
            for (int p = 0; p < PlayerCount; ++p)
                Players[p].frags = p * p * (p % 2 == 0 ? 1 : -7);
            PlayerNames[2] = "Bot2-with-a-name-that-runs-into-its-score";
            KillFeed.count = 2;
            KillFeed.lines[0] = "Me killed Bot1";
            KillFeed.lines[1] = std::string(120, 'k');
            take(scene.name, Frame(true));
        }
    };
    drawEveryScene([&](const char*, std::vector<Rgb> frame) { saved.push_back(std::move(frame)); });
    DrawSavings = false;
    CompileModelsSphereBySphere();
    size_t i = 0;
    drawEveryScene([&](const char* name, std::vector<Rgb> frame) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Differences(saved[i++], frame), 0);
    });
    PlayerCount = 1;
    LoadTexturesAndModels();  // the shared spheres back for the other tests
}

// The frame after the start-up sends the tiles' vertices, their lists compiled only after it.
TEST_F(CullingTest, EveryPixelIsTheSameFromTheTilesVerticesAsFromTheirLists)
{
    for (const Scene& scene : Scenes) {
        SCOPED_TRACE(scene.name);
        Stage(scene);
        const std::vector<Rgb> fromLists = Frame(true);
        MakeTerrainTiles();
        const std::vector<Rgb> fromVertices = Frame(true);
        CompilePendingTerrainTiles();
        EXPECT_EQ(Differences(fromLists, fromVertices), 0);
        EXPECT_EQ(Differences(fromLists, Frame(true)), 0) << "the lists compiled after it";
    }
}

TEST_F(CullingTest, TilesSeenWholeDrawWhatTheOneListDraws)
{
    PlaceEye(64, -70, 0, -38, 90);
    const ViewFrustum view = LocalPlayerView();
    ASSERT_GT(TerrainTiles.size(), 30u);
    for (size_t i = 0; i < TerrainTiles.size(); ++i)
        ASSERT_TRUE(TileInView(view, TerrainTiles[i])) << "tile " << i << " is out of the view";
    EXPECT_EQ(Differences(Frame(false), Frame(true)), 0);
}

TEST_F(CullingTest, WhatIsBehindOrBesideTheEyeIsOutOfView)
{
    PlaceEye(64, 2.5f, 180, 0);  // at the southern shore, looking out over the lava
    const ViewFrustum out = LocalPlayerView();
    int shown = 0;
    for (const TileBounds& tile : TerrainTiles)
        shown += TileInView(out, tile) ? 1 : 0;
    EXPECT_LT(shown, static_cast<int>(TerrainTiles.size()) / 4);

    PlaceEye(64, 64, 0, 0);
    const ViewFrustum view = LocalPlayerView();
    const float z = Players[LocalPlayer].z + 2.5f;
    EXPECT_TRUE(SphereInView(view, 64, 80, z, 0.5f));
    EXPECT_FALSE(SphereInView(view, 64, 50, z, 0.5f)) << "behind";
    EXPECT_FALSE(SphereInView(view, 64, 64.3f, z, 0.5f)) << "between the eye and the near plane";
    EXPECT_TRUE(SphereInView(view, 64, 64.3f, z, 0.8f)) << "reaching the near plane";
    EXPECT_FALSE(SphereInView(view, 64, 600, z, 0.5f)) << "beyond the far plane";
    // The side planes run 3 x = 4 y, 10 ahead 13.3 units aside: a sphere of radius 1 leaves
    // them with its centre 15 aside. The top plane runs at 45 degrees.
    EXPECT_TRUE(SphereInView(view, 64 + 14.8f, 74, z, 1));
    EXPECT_FALSE(SphereInView(view, 64 + 15.2f, 74, z, 1)) << "beside";
    EXPECT_TRUE(SphereInView(view, 64, 74, z + 11.3f, 1));
    EXPECT_FALSE(SphereInView(view, 64, 74, z + 11.5f, 1)) << "above";
}

TEST_F(CullingTest, TheBenchmarkFightIsAFight)
{
    ApplyProjection(90);
    StartFight();
    int framesWithBlasts = 0, framesWithBlastsInView = 0;
    for (int frame = 0; frame < FightFrames; ++frame) {
        SimulateFrame();
        const ViewFrustum view = LocalPlayerView();
        int botsInView = 0, rocketsInView = 0, blasts = 0, blastsInView = 0;
        for (int p = 1; p < PlayerCount; ++p)
            botsInView += !Players[p].dead && SphereInView(view, Players[p].x, Players[p].y,
                                                           Players[p].z + ModelCentreHeight, ModelRadius);
        for (int r = 0; r < RocketCount; ++r) {
            const Rocket& rocket = Rockets[r];
            const bool inView = SphereInView(view, rocket.x, rocket.y, rocket.z, std::max(rocket.blastAge, 0.5f));
            if (rocket.blastAge == 0) {
                rocketsInView += inView;
            } else {
                ++blasts;
                blastsInView += inView;
            }
        }
        ASSERT_FALSE(Players[LocalPlayer].dead) << "frame " << frame;
        ASSERT_GE(botsInView, 5) << "frame " << frame;
        ASSERT_GE(rocketsInView, 3) << "frame " << frame;
        framesWithBlasts += blasts > 0;
        framesWithBlastsInView += blastsInView > 0;
    }
    EXPECT_GT(framesWithBlasts, FightFrames * 9 / 10);
    EXPECT_GT(framesWithBlastsInView, FightFrames / 2);

    AddBlastsAhead();
    const ViewFrustum view = LocalPlayerView();
    int blastsInView = 0;
    for (int r = 0; r < RocketCount; ++r)
        blastsInView += Rockets[r].blastAge > 0 && SphereInView(view, Rockets[r].x, Rockets[r].y, Rockets[r].z, Rockets[r].blastAge);
    EXPECT_GE(blastsInView, BusyBlasts);
}
