/*
 * Draws frames of the game into an 800 by 600 back buffer and checks the colours at chosen pixels.
 * The fixture opens one session for the whole suite; before each test it sets a known state, then
 * the test edits globals such as Players, Rockets and KillFeed and reads the picture through
 * Frame. A pixel is frame[y * 800 + x], with row 0 at the bottom. The expected positions come from
 * an eye 2.5 above flat land at (64, 64), looking along +y: at field of view 90 one unit at
 * distance d spans 300 / d pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Zandor_font.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "bitmap.h"
#include "gl_support.h"
#include "test_support.h"

namespace {

constexpr Rgb Sky{230, 230, 255};
constexpr Rgb RedSky{230, 0, 0};
constexpr Rgb Black{0, 0, 0};

bool Near(Rgb a, Rgb b, int tolerance = 3)
{
    // The tolerance holds for each channel by itself, so a large error in one channel is not
    // hidden by two exact ones.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// 'r', 'g' or 'b' when that channel stands well above the other two, else 0.
char Dominant(Rgb c)
{
    // The margin of 80 keeps near-greys out: Sky, 230, 230, 255, gives 0 because its blue stands
    // just 25 above the rest.
    if (c.r > c.g + 80 && c.r > c.b + 80)
        return 'r';
    if (c.g > c.r + 80 && c.g > c.b + 80)
        return 'g';
    if (c.b > c.r + 80 && c.b > c.g + 80)
        return 'b';
    return 0;
}

std::string Show(Rgb c)
{
    char text[48];
    // The longest text for channels of 0 to 255, "(255, 255, 255)", takes 16 bytes with its
    // terminator.
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

// The pixels of a box of the back buffer that satisfy a test.
int CountIn(const std::vector<Rgb>& frame, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test)
{
    int count = 0;
    // Both ends belong to the box: 390 to 410 by 290 to 310 is 21 by 21 pixels. The corners are
    // not checked, so callers keep x within 0 to 799 and y within 0 to 599.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            count += test(frame[y * 800 + x]) ? 1 : 0;
    return count;
}

bool IsBlack(Rgb c)
{
    return Near(c, Black, 2);
}

}  // namespace

// One shown form with the context, the pictures of MakeDataDir and one bot, "Bot", in slot 1.
class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session.OpenWithBots({"Bot"});
        dataDir = session.dataDir;
    }
    static void TearDownTestSuite() { session.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        // A failed ASSERT in SetUp makes gtest skip the test body, so nothing is drawn without a
        // ready session.
        ASSERT_TRUE(session.ready);
        ResetGameState();
        // Set after ResetGameState, so the suite's folder holds whatever the reset does to
        // DataDir.
        DataDir = dataDir;
        PlayerCount = 1;
        PlayerNames[0] = "Me";
        Players[0].x = 64;
        Players[0].y = 64;
        KillFeed.count = 0;
        // 1/64 is exact in binary, so the frame-rate line reads 64.000 and its glyphs can be
        // counted.
        RealFrameTime = 1 / 64.0f;
        FpsSampleTimer = 0;
        for (float& h : HeightField)
            h = 0;  // flat land everywhere, the lava plane 10 below
        // Comes after the heights are written; a test that changes HeightField compiles the tiles
        // again before it draws.
        CompileTerrainTiles();
        ApplyProjection(90);
    }
    void TearDown() override
    {
        // Undoes a narrower or wider view left by a test, and the line below undoes pings, which a
        // failed ASSERT could otherwise leave behind.
        ApplyProjection(90);
        ScoreboardPings = NoPings;
    }

    static std::vector<Rgb> Frame()
    {
        // Each call also advances what runs on RealFrameTime, such as the lava drift, so two calls
        // need not give equal pictures unless that state is put back.
        DrawFrame();
        return BackBuffer();
    }
    // Puts the bot of slot 1 at (x, y) on the ground, facing yaw.
    static void PlaceBot(float x, float y, float yaw)
    {
        // Sets the count rather than raising it: a test that wants more players calls this first
        // and fills the higher slots afterwards.
        PlayerCount = 2;
        PlayerNames[1] = "Bot";
        Players[1].isBot = true;
        Players[1].x = x;
        Players[1].y = y;
        Players[1].yaw = yaw;
    }
    static void AddRocket(float x, float y, float z, float blastAge)
    {
        // A blastAge of 0 makes a rocket in flight; above 0 it is a blast that grows with the
        // value.
        Rockets[RocketCount++] = Rocket{0, 0, 1, 0, x, y, z, blastAge};
    }

    static inline std::string dataDir;
    // Shared by all tests of the suite, so one that changes GL state or the glyphs has to put them
    // back.
    static inline GlSession session;
};

TEST_F(RenderTest, SkyAndFogTurnRedWhileTheLocalPlayerIsDead)
{
    // (200, 450) is sky; (200, 285) is land some 50 units away, almost all fog.
    const struct {
        bool dead;
        Rgb colour;
    } steps[] = {{false, Sky}, {true, RedSky}, {false, Sky}};
    // The third step, alive again, shows that the red does not stick after a death.
    for (const auto& step : steps) {
        Players[0].dead = step.dead;
        const std::vector<Rgb> frame = Frame();
        EXPECT_TRUE(Near(frame[450 * 800 + 200], step.colour)) << step.dead << " sky " << Show(frame[450 * 800 + 200]);
        // Row 285 lies 15 pixels below the centre, so the land there is 2.5 * 300 / 15 = 50 units
        // away. The wider tolerance of 12 leaves room for the little grass colour that still shows
        // through the fog.
        EXPECT_TRUE(Near(frame[285 * 800 + 200], step.colour, 12)) << step.dead << " fog " << Show(frame[285 * 800 + 200]);
    }
    // Reads the last step's picture: 200 pixels below the centre is land 2.5 * 300 / 200 = 3.75
    // units ahead, too near for much fog.
    EXPECT_EQ(Dominant(BackPixel(200, 100)), 'g') << "near land keeps its grass colour";
}

TEST_F(RenderTest, LavaPlaneShowsWhereThereIsNoLandAndDrifts)
{
    for (float& h : HeightField)
        h = LavaLevel;
    CompileTerrainTiles();
    Players[0].pitch = -45;  // the eye 12.5 above the lava
    // The two halves of the lava picture, a little fogged.
    const auto bright = [](Rgb c) { return c.r > 200 && c.g > 90 && c.b < 120; };
    // No pixel is both bright and dark, as one needs red above 200 and the other below 150; blends
    // at the border between the halves may be neither.
    const auto dark = [](Rgb c) { return c.r > 60 && c.r < 150 && c.g < 60; };
    const std::vector<Rgb> before = Frame();
    EXPECT_GT(CountIn(before, 300, 100, 500, 200, bright), 2000);
    EXPECT_GT(CountIn(before, 300, 100, 500, 200, dark), 2000);

    // 0.5 / 0.08 is 6.25 seconds. Shifted by half its width, the picture puts its dark half where
    // the bright one was, and the reverse.
    RealFrameTime = 0.5f / 0.08f;  // the picture drifts by half its width in that much real time
    const std::vector<Rgb> after = Frame();
    int sampled = 0, swapped = 0;
    // Every fifth pixel gives 21 rows of 41 columns, 861 samples, so the 500 asked for below
    // allows for border pixels that are neither bright nor dark.
    for (int y = 100; y <= 200; y += 5) {
        for (int x = 300; x <= 500; x += 5) {
            const Rgb a = before[y * 800 + x], b = after[y * 800 + x];
            if (bright(a) || dark(a)) {
                ++sampled;
                swapped += (bright(a) && dark(b)) || (dark(a) && bright(b)) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(sampled, 500);
    // A fifth of the samples may fail to change sides, which covers the blended borders; a picture
    // that stood still would score about 0.
    EXPECT_GT(swapped, sampled * 8 / 10);
}

TEST_F(RenderTest, CrosshairIsAGreenPlusAtTheCentre)
{
    const std::vector<Rgb> frame = Frame();
    EXPECT_TRUE(Near(frame[300 * 800 + 400], {0, 255, 0})) << Show(frame[300 * 800 + 400]);
    EXPECT_TRUE(Near(frame[299 * 800 + 403], {0, 255, 0}));
    EXPECT_FALSE(Near(frame[297 * 800 + 398], {0, 255, 0}, 40)) << "the corners of the 6 x 6 picture are clear";
    const auto green = [](Rgb c) { return Near(c, {0, 255, 0}); };
    // A 6 by 6 picture without its four 2 by 2 corners has 36 - 16 = 20 pixels. The box is wider
    // than the picture, so stray green around it would break the count too.
    EXPECT_EQ(CountIn(frame, 390, 290, 410, 310, green), 20);
}

TEST_F(RenderTest, KillFeedLinesStartAtTheTopLeftInBlack)
{
    const std::string lines[] = {"AB", "C"};
    for (const std::string& line : lines)
        KillFeed.lines[KillFeed.count++] = line;
    // The test font's glyphs are solid blocks 7 wide and 14 high, so checking the corners of a
    // line and the pixels just outside them fixes its place. "AB" fills columns 0 to 13 and rows
    // 585 to 598.
    const std::vector<Rgb> frame = Frame();
    const auto at = [&](int x, int y) { return frame[y * 800 + x]; };
    // The first line's lowest row is 15 pixels below the top edge (row 585), 14 rows high.
    EXPECT_TRUE(IsBlack(at(0, 585))) << Show(at(0, 585));
    EXPECT_TRUE(IsBlack(at(13, 598)));
    EXPECT_FALSE(IsBlack(at(14, 590))) << "two characters are 14 pixels wide";
    EXPECT_FALSE(IsBlack(at(5, 599)));
    // The second line, 15 pixels lower.
    EXPECT_TRUE(IsBlack(at(3, 570)));
    EXPECT_TRUE(IsBlack(at(6, 583)));
    // Lines are 15 rows apart but 14 high, which leaves this one row free between them.
    EXPECT_FALSE(IsBlack(at(3, 584)));
    EXPECT_FALSE(IsBlack(at(8, 575)));
    EXPECT_FALSE(IsBlack(at(3, 569)));
}

TEST_F(RenderTest, ScoreboardRowsFollowTheScoresAndEndInOneColumn)
{
    const std::string names[] = {"A", "BBB", "CCCCC"};
    const int frags[] = {0, -3, 1};
    // PlayerCount itself is the index, so it ends at 3 with slots 0 to 2 filled, in an order that
    // differs from the expected ranking.
    for (PlayerCount = 0; PlayerCount < 3; ++PlayerCount) {
        PlayerNames[PlayerCount] = names[PlayerCount];
        Players[PlayerCount].frags = frags[PlayerCount];
    }
    // Rows from the top: CCCCC 1, A 0, BBB -3.
    std::vector<Rgb> frame = Frame();
    // Captures frame by reference, so it reads the new picture once frame is assigned again below.
    auto at = [&](int x, int y) { return frame[y * 800 + x]; };
    EXPECT_TRUE(IsBlack(at(675, 590))) << "names start 275 pixels right of the centre";
    EXPECT_FALSE(IsBlack(at(674, 590)));
    EXPECT_TRUE(IsBlack(at(709, 590))) << "five characters on the first row";
    EXPECT_TRUE(IsBlack(at(681, 575)));
    EXPECT_FALSE(IsBlack(at(682, 575))) << "one character on the second row";
    // "1" and "-3" both end at column 774, "-3" starting 7 pixels further left.
    EXPECT_TRUE(IsBlack(at(768, 590)));
    EXPECT_TRUE(IsBlack(at(774, 590)));
    EXPECT_FALSE(IsBlack(at(767, 590)));
    EXPECT_FALSE(IsBlack(at(775, 590)));
    EXPECT_TRUE(IsBlack(at(761, 560)));
    EXPECT_TRUE(IsBlack(at(774, 560)));
    EXPECT_FALSE(IsBlack(at(760, 560)));
    EXPECT_FALSE(IsBlack(at(775, 560)));
    // The frame-rate line one empty row below the last: "FPS: " has a clear blank.
    EXPECT_TRUE(IsBlack(at(678, 530)));
    // Glyphs are 7 wide from column 675, so the fifth character of "FPS: ", the blank, covers
    // columns 703 to 709.
    EXPECT_FALSE(IsBlack(at(706, 530)));
    EXPECT_FALSE(IsBlack(at(678, 545)));

    Players[1].frags = 5;
    frame = Frame();
    EXPECT_TRUE(IsBlack(at(695, 590))) << "BBB moves to the first row";
    // This column was black while the five letters of CCCCC stood in the first row; BBB ends at
    // 695.
    EXPECT_FALSE(IsBlack(at(697, 590)));
}

// In a network game each person's ping stands left of the name, ending a glyph before it;
// a bot's slot, and every slot outside a network game, has none.
TEST_F(RenderTest, PingsEndAGlyphLeftOfTheNamesAndOnlyWhereThereIsOne)
{
    PlaceBot(70, 80, 0);
    Players[0].frags = 1;  // the first row
    const std::vector<Rgb> alone = Frame();
    ScoreboardPings = NoPings;
    ScoreboardPings[0] = 25;
    const std::vector<Rgb> frame = Frame();
    ScoreboardPings = NoPings;
    auto at = [&](int x, int y) { return frame[y * 800 + x]; };
    // The name starts at 675; one glyph of gap and two digits before it give 675 - 7 - 14 = 654 as
    // the ping's first column.
    EXPECT_GT(CountIn(frame, 654, 580, 667, 599, IsBlack), 20) << "\"25\" in the two glyphs before the gap";
    EXPECT_EQ(CountIn(frame, 668, 580, 674, 599, IsBlack), 0) << "a glyph's width free before the name";
    EXPECT_EQ(CountIn(frame, 600, 580, 653, 599, IsBlack), 0);
    EXPECT_TRUE(IsBlack(at(675, 590))) << "the name stays where it was";
    EXPECT_EQ(CountIn(frame, 600, 560, 674, 579, IsBlack), 0) << "the bot's row has no ping";
    int changed = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            changed += !(frame[y * 800 + x] == alone[y * 800 + x]) && (x < 654 || x > 667 || y < 580);
    // The box of the ping, columns 654 to 667 from row 580 up, is left out of the comparison; a
    // name or score pushed aside by the ping would be counted.
    EXPECT_EQ(changed, 0) << "nothing but the ping changes";
}

TEST_F(RenderTest, NarrowerViewEnlargesTheSceneButNotTheHeadsUpLayer)
{
    KillFeed.lines[0] = std::string(100, 'W');
    KillFeed.count = 1;
    AddRocket(73, 74, 7.5f, 0);  // 9 right, 10 ahead, 5 above the eye: at (670, 450) with fov 90
    const auto dark = [](Rgb c) { return c.r + c.g + c.b < 200; };
    const auto green = [](Rgb c) { return Near(c, {0, 255, 0}); };

    std::vector<Rgb> frame = Frame();
    EXPECT_GT(CountIn(frame, 650, 430, 690, 470, dark), 300);
    // One hundred solid glyphs: 100 * 7 * 14 = 9800, so the whole box must be black.
    EXPECT_EQ(CountIn(frame, 0, 585, 699, 598, IsBlack), 9800) << "the kill-feed line is drawn";

    GameSettings.fov = 60;
    // At 60 degrees one unit at distance d spans about 520 / d pixels, which moves the rocket's
    // centre to column 400 + 0.9 * 520 = 868, beyond the right edge.
    ApplyProjection(60);
    frame = Frame();
    EXPECT_EQ(CountIn(frame, 0, 0, 799, 429, dark), 0) << "the rocket left the view";
    EXPECT_EQ(CountIn(frame, 0, 585, 699, 598, IsBlack), 9800) << "the kill-feed line stays";
    EXPECT_EQ(CountIn(frame, 390, 290, 410, 310, green), 20) << "the crosshair stays at the centre";
}

namespace {

// The heads-up layer drawn in eye coordinates under the scene's own projection, as the game
// drew it before it kept the layer at the default field of view.
std::vector<Rgb> FrameWithTheLayerInTheSceneProjection()
{
    DrawScene();
    DrawHeadsUpItems();
    // Leaves blending off and texturing on for the next scene, as the font test does after its
    // text.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    return BackBuffer();
}

// The pixels where two pictures differ.
int Differences(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    int count = 0;
    // Compares exactly, with no tolerance, and takes b to be at least as long as a; both come from
    // BackBuffer.
    for (size_t i = 0; i < a.size(); ++i)
        count += a[i] == b[i] ? 0 : 1;
    return count;
}

}  // namespace

TEST_F(RenderTest, AtTheDefaultFovTheHeadsUpLayerIsDrawnAsInTheSceneProjection)
{
    // Comes before the other slots are filled, because PlaceBot sets PlayerCount back to 2.
    PlaceBot(66, 74, 180);
    AddRocket(62, 72, 4, 0);
    AddRocket(67, 80, 3, 1.5f);
    const std::string names[] = {"Me", "Bot", "Ashby", "Crane"};
    for (PlayerCount = 2; PlayerCount < 4; ++PlayerCount)
        Players[PlayerCount].x = Players[PlayerCount].y = 300;
    for (int p = 0; p < PlayerCount; ++p) {
        PlayerNames[p] = names[p];
        // Gives 3, 1, -1 and -3, so the scoreboard holds scores with and without a minus sign.
        Players[p].frags = 3 - 2 * p;
    }
    for (const char* line : {"Ashby killed Crane", "Bot: suicide"})
        KillFeed.lines[KillFeed.count++] = line;
    const auto sameFrame = [](const std::function<std::vector<Rgb>()>& draw) {
        // Puts the lava and the frame-rate sampling back to the same start before each picture, so
        // that a difference can only come from how the layer is drawn.
        LavaScrollS = LavaScrollT = 0;
        FpsSampleTimer = 0;
        return draw();
    };

    const std::vector<Rgb> before = sameFrame(FrameWithTheLayerInTheSceneProjection);
    EXPECT_EQ(Differences(sameFrame(Frame), before), 0);
    EXPECT_GT(CountIn(before, 640, 500, 799, 599, IsBlack), 1000) << "the scoreboard is drawn";

    GameSettings.fov = 60;
    ApplyProjection(60);
    // The counter-check: it shows that the comparison does notice a layer drawn under the wrong
    // projection, so the 0 above means something.
    EXPECT_GT(Differences(sameFrame(Frame), sameFrame(FrameWithTheLayerInTheSceneProjection)), 1000)
        << "at another field of view the scene's projection would move the layer";
}

TEST_F(RenderTest, HeadsUpLayerKeepsItsPlaceAtEveryFieldOfView)
{
    // Straight up: nothing but sky at any field of view, so the layer is all that is drawn.
    Players[0].pitch = 90;
    PlayerCount = 12;
    for (int p = 0; p < PlayerCount; ++p) {
        PlayerNames[p] = p % 2 ? "Ashby" : "Hollingsworth";
        // Cycles through -2, 0, 2, -1 and 1, so twelve players share five scores and the ranking
        // has to handle ties as well.
        Players[p].frags = p * 7 % 5 - 2;
        if (p > 0)
            Players[p].x = Players[p].y = 300;
    }
    for (const char* line : {"Ashby killed Hollingsworth", "Ashby: suicide", "Hollingsworth killed Ashby", "x"})
        KillFeed.lines[KillFeed.count++] = line;

    const std::vector<Rgb> atDefault = Frame();
    const auto green = [](Rgb c) { return Near(c, {0, 255, 0}); };
    EXPECT_EQ(CountIn(atDefault, 390, 290, 410, 310, green), 20) << "the crosshair";
    EXPECT_GT(CountIn(atDefault, 0, 585, 199, 598, IsBlack), 20 * 7 * 14) << "the first kill-feed line";
    // The fourth line starts at row 585 - 3 * 15 = 540, and "x" is a single glyph.
    EXPECT_EQ(CountIn(atDefault, 0, 540, 199, 553, IsBlack), 7 * 14) << "the fourth kill-feed line";
    EXPECT_GT(CountIn(atDefault, 675, 420, 799, 598, IsBlack), 12 * 5 * 7 * 14) << "twelve scoreboard rows";
    // Twelve rows and an empty one put this line at 585 - 13 * 15 = 390; of its eleven characters
    // the blank draws nothing.
    EXPECT_EQ(CountIn(atDefault, 675, 390, 799, 403, IsBlack), 10 * 7 * 14) << "\"FPS: 64.000\" below them";
    // With black, green and sky ruled out, nothing else may be in the picture; otherwise the scene
    // could change with the field of view and spoil the exact comparison below.
    EXPECT_EQ(CountIn(atDefault, 0, 0, 799, 599, [&](Rgb c) { return !IsBlack(c) && !green(c) && !Near(c, Sky, 1); }), 0)
        << "the sky behind";

    for (const int fov : {10, 40, 60, 80, 110, 120}) {
        GameSettings.fov = fov;
        ApplyProjection(fov);
        EXPECT_EQ(Differences(Frame(), atDefault), 0) << "fov " << fov;
    }
}

TEST_F(RenderTest, FlyingRocketIsASmallDarkSphereAndABlastATexturedGrowingOne)
{
    // 6 ahead and 2 above the eye: the centre at (400, 400), in front of the sky.
    const auto notSky = [](Rgb c) { return !Near(c, Sky, 30); };
    // Row 400 passes through the sphere's centre, so the count is its diameter, up to the 400
    // columns searched.
    const auto width = [&](const std::vector<Rgb>& frame) { return CountIn(frame, 200, 400, 599, 400, notSky); };
    const auto brightest = [](const std::vector<Rgb>& frame) {
        // Starts from black, which is also the answer if the box holds only sky. Sky pixels are
        // passed over, as they would outshine the sphere.
        Rgb best{0, 0, 0};
        for (int y = 330; y <= 470; ++y)
            for (int x = 330; x <= 470; ++x)
                if (const Rgb c = frame[y * 800 + x]; !Near(c, Sky, 30) && c.r + c.g + c.b > best.r + best.g + best.b)
                    best = c;
        return best;
    };

    AddRocket(64, 70, 4.5f, 0);
    std::vector<Rgb> frame = Frame();
    const int flying = width(frame);
    // The diameter of 1 at distance 6 spans 300 / 6 = 50 pixels.
    EXPECT_NEAR(flying, 50, 8) << "radius 0.5 at distance 6";
    EXPECT_GT(CountIn(frame, 380, 380, 420, 420, [](Rgb c) { return c.r + c.g + c.b < 120; }), 800) << "dark";
    const Rgb flyingHighlight = brightest(frame);
    EXPECT_LT(std::abs(flyingHighlight.r - flyingHighlight.g), 30) << "untextured: " << Show(flyingHighlight);

    Rockets[0].blastAge = 1.0f;
    frame = Frame();
    const int blast1 = width(frame);
    EXPECT_GT(blast1, 2 * flying - 10);
    const Rgb blastHighlight = brightest(frame);
    EXPECT_GT(blastHighlight.r, blastHighlight.g + 60) << "the red blast picture: " << Show(blastHighlight);

    Rockets[0].blastAge = 2.0f;
    frame = Frame();
    EXPECT_GT(width(frame), blast1 * 3 / 2) << "the blast grows with blastAge";

    // Land 3.75 units ahead, drawn in the same frame as the blast; material or texture state left
    // over from the rockets would tint it.
    EXPECT_EQ(Dominant(frame[100 * 800 + 400]), 'g') << "the land keeps its colour after the rockets "
                                                    << Show(frame[100 * 800 + 400]);
}

TEST_F(RenderTest, BotModelStandsWhereTheBotIsAndFacesItsHeading)
{
    // 10 ahead: the head's centre at the screen centre, the body's centre 37 pixels lower.
    const struct {
        float x, yaw;
        int screenX;
        char front;
    } cases[] = {
        {64, 180, 400, 'r'},  // facing the camera: the picture's middle
        {64, 0, 400, 'b'},    // facing away: its edges
        {67, 180, 490, 'r'},  // 3 to the right
    };
    // At distance 10 a unit spans 30 pixels, so 3 to the right moves the bot from column 400 to
    // 490.
    for (const auto& c : cases) {
        PlaceBot(c.x, 74, c.yaw);
        const std::vector<Rgb> frame = Frame();
        const Rgb head = frame[308 * 800 + c.screenX];
        const Rgb body = frame[255 * 800 + c.screenX];
        EXPECT_EQ(Dominant(head), c.front) << c.x << " " << c.yaw << " head " << Show(head);
        EXPECT_EQ(Dominant(body), c.front) << c.x << " " << c.yaw << " body " << Show(body);
    }
    // The last case stood at column 490, so column 400 shows bare land again.
    const Rgb ground = BackPixel(400, 255);
    EXPECT_TRUE(ground.g > ground.r + 40 && ground.g > ground.b + 40) << "grass where the bot stood: " << Show(ground);

    // The hands stand one unit in front of the body: facing +x they show right of it.
    const auto hand = [](Rgb c) { return Dominant(c) == 'g' && c.r < 120 && c.b < 120 && c.g > 200; };
    // One unit ahead of the body is 30 pixels here, so a hand shows near column 430 or 370. The
    // hand test asks for a stronger green than Dominant, because the grass behind is green too.
    for (const float yaw : {90.0f, 270.0f}) {
        PlaceBot(64, 74, yaw);
        const std::vector<Rgb> frame = Frame();
        const int right = CountIn(frame, 420, 255, 450, 285, hand);
        const int left = CountIn(frame, 350, 255, 380, 285, hand);
        // Comparing with the yaw checks both ways: hands must show on the side faced and must be
        // absent on the other.
        EXPECT_EQ(right > 10, yaw == 90) << yaw << ": " << right << " hand pixels right";
        EXPECT_EQ(left > 10, yaw == 270) << yaw << ": " << left << " hand pixels left";
    }
}

TEST_F(RenderTest, FontLineIsBlendedAtItsRasterPositionAndEmptyTextDrawsNothing)
{
    plat::Bitmap grey;
    grey.width = 112;
    grey.height = 224;
    // One grey throughout, 16 by 16 cells of 7 by 14, so whichever glyph is drawn has the same
    // alpha of 128.
    grey.rgb.assign(112 * 224 * 3, 128);
    GlyphsFromPicture(grey);

    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With no view transform the point (0, 0, -1) lies straight ahead, so the text starts at the
    // screen centre, (400, 300).
    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    DrawFontText("", 0, 0, -1, 0x0000FF);
    EXPECT_EQ(CountIn(BackBuffer(), 0, 0, 799, 599, [](Rgb c) { return !Near(c, {255, 255, 255}, 1); }), 0);

    DrawFontText("xx", 0, 0, -1, 0x0000FF);  // red; alpha 128 over white
    const std::vector<Rgb> frame = BackBuffer();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // Brings back the glyphs of the data folder for the tests that follow; the picture was already
    // read above.
    LoadFont();
    // Green and blue keep 255 * 127 / 255 = 127 of the white. Red adds 64 to that: the glyph's
    // grey first scales it to 128, then the blend takes 128 / 255 of it.
    EXPECT_TRUE(Near(frame[300 * 800 + 400], {191, 127, 127}, 2)) << Show(frame[300 * 800 + 400]);
    EXPECT_TRUE(Near(frame[313 * 800 + 413], {191, 127, 127}, 2));
    EXPECT_TRUE(Near(frame[314 * 800 + 405], {255, 255, 255}, 1));
    EXPECT_TRUE(Near(frame[305 * 800 + 414], {255, 255, 255}, 1));
}
