// The heads-up pictures composed into a few glDrawPixels give the pixels that drawing each on
// its own gives: over the same world, with see-through pictures that meet, batches that meet,
// pictures between pixels, outside the view, partly off the screen, and empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Zandor_font.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "gl_support.h"
#include "test_support.h"

namespace {

// A picture of varied colour and opacity, its lower-left corner at window pixel (left, bottom)
// under the heads-up projection (300 pixels a unit, the centre at 400, 300).
HeadsUpImage Picture(float left, float bottom, int width, int height, int batch, uint32_t seed)
{
    HeadsUpImage image;
    image.width = width;
    image.height = height;
    // Inverts the projection at z = -1: left 100 gives x = -1, and bottom 300 gives y = 0.
    image.x = (left - 400) / 300;
    image.y = (bottom - 300) / 300;
    image.z = -1;
    image.batch = batch;
    // Four bytes a pixel; a width of 0 leaves the vector empty. The cast makes the product size_t
    // from the start.
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (uint8_t& byte : image.rgba) {
        // A linear congruential step that relies on unsigned wrap-around. The same seed repeats
        // the same picture, while different seeds make a wrong drawing order visible where
        // pictures overlap.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return image;
}

struct Case {
    const char* name;
    std::vector<HeadsUpImage> images;
};

std::vector<Case> Cases()
{
    // Positions are chosen by their edges. In the fourth case batch 2 spans x 150 to 274 and y 280
    // to 344, which encloses batch 1 at 200 to 230 by 300 to 314, yet neither of its pictures
    // touches it. In the sixth, the picture from 397.75 to 403.75 lies in the gap of batch 1
    // between 396 and 404. In the eighth, 760 + 90 = 850 passes the 800 pixel edge.
    return {
        {"see-through pictures of one batch that meet",
         {Picture(100, 400, 60, 14, 1, 1), Picture(130, 405, 60, 14, 1, 2), Picture(120, 380, 20, 40, 1, 3)}},
        {"pictures of one batch apart, with gaps between their rows",
         {Picture(600, 500, 70, 14, 2, 4), Picture(700, 500, 7, 14, 2, 5), Picture(600, 485, 49, 14, 2, 6),
          Picture(693, 485, 14, 14, 2, 7)}},
        {"two batches that meet",
         {Picture(300, 200, 50, 14, 1, 8), Picture(340, 190, 50, 14, 2, 9), Picture(500, 150, 20, 14, 2, 10)}},
        {"a later batch whose rectangle only covers an earlier one's",
         {Picture(200, 300, 30, 14, 1, 11), Picture(150, 330, 14, 14, 2, 12), Picture(260, 280, 14, 14, 2, 13),
          Picture(180, 320, 10, 10, 3, 14)}},
        {"a picture between pixels that meets another",
         {Picture(100, 100, 40, 14, 1, 15), Picture(120.5f, 104.25f, 40, 14, 1, 16)}},
        {"a picture between pixels just beside a batch",
         {Picture(397.75f, 297, 6, 6, 0, 25), Picture(404, 290, 40, 14, 1, 26), Picture(349, 297, 47, 14, 1, 27)}},
        {"a picture outside the view among others",
         {Picture(50, 50, 30, 14, 1, 17), Picture(-40, 60, 30, 14, 1, 18), Picture(70, 55, 30, 14, 1, 19)}},
        {"pictures reaching past the right edge",
         {Picture(760, 560, 90, 14, 1, 20), Picture(790, 555, 20, 14, 1, 21)}},
        {"an empty picture among others",
         {Picture(300, 300, 0, 14, 1, 22), Picture(397, 297, 6, 6, 0, 23), Picture(380, 290, 40, 14, 1, 24)}},
    };
}

}  // namespace

// One GL session serves the whole suite, while the world is rebuilt for each test.
class HeadsUpBatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session.OpenWithBots(0); }
    static void TearDownTestSuite() { session.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(session.ready);
        ResetGameState();
        PlayerCount = 1;
        // The fixed seed must come before the generation for the terrain to repeat; the tiles and
        // the player's height are then taken from the finished heights.
        SeedRandom(5);
        GenerateHeightsAndSpawns();
        CompileTerrainTiles();
        Players[LocalPlayer].x = 64;
        Players[LocalPlayer].y = 30;
        Players[LocalPlayer].z = HeightAt(64, 30);
        ApplyProjection(DefaultFov);
    }

    // The world, then the pictures in the heads-up layer's state.
    static std::vector<Rgb> Frame(const std::vector<HeadsUpImage>& images, bool inBatches)
    {
        // The world is redrawn for each frame because blending mixes the pictures with what lies
        // beneath, so both ways need the same background.
        DrawScene();
        glLoadIdentity();
        glEnable(GL_BLEND);
        // Enabled texturing would also apply to the fragments of glDrawPixels and change their
        // colours.
        glDisable(GL_TEXTURE_2D);
        // Depth values left by the world could otherwise hide the pictures.
        glClear(GL_DEPTH_BUFFER_BIT);
        if (inBatches)
            DrawImagesInBatches(images);
        else
            DrawImagesOneByOne(images);
        // Puts the state back for the DrawScene of the next call.
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        return BackBuffer();
    }

    static inline GlSession session;
};

TEST_F(HeadsUpBatchTest, BatchesGiveThePixelsOfOnePictureAtATime)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgb> single = Frame(c.images, false);
        const std::vector<Rgb> batched = Frame(c.images, true);
        // Differences are counted, so a mismatch gives one failure per case instead of one per
        // pixel.
        int differences = 0;
        for (size_t i = 0; i < single.size(); ++i)
            differences += single[i] == batched[i] ? 0 : 1;
        EXPECT_EQ(differences, 0);
        // A frame without pictures guards against an empty success: two frames that both drew
        // nothing would also be equal.
        const std::vector<Rgb> world = Frame({}, false);
        int drawn = 0;
        for (size_t i = 0; i < single.size(); ++i)
            drawn += single[i] == world[i] ? 0 : 1;
        EXPECT_GT(drawn, 100) << "the pictures show";
    }
}
