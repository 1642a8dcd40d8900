/*
 * Checks how LoadTexturesAndModels turns the lines of Data/Enemies.dat into bots: which names it
 * takes, which it refuses on the console, and what it makes in OpenGL for them. RosterTest opens
 * one GL session for the whole suite and gives each test a new data folder without a roster. A
 * test writes roster and skins first, then loads, then reads the outcome from shared globals such
 * as PlayerCount, PlayerNames and TextureNames. The last test calls SessionSkinSlot with plain
 * values and needs no display.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>

#include "Zandor_con.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "bitmap.h"
#include "gl_support.h"
#include "test_support.h"

// The loading runs again in one shown context for every Data folder a test writes.
class RosterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a display the session stays unopened, so SetUp asks for the display before it
        // looks at session.ready.
        if (HaveDisplay())
            session.Open(MakeDataDir());
    }
    static void TearDownTestSuite() { session.Close(); }
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(session.ready);
        ResetGameState();
        DataDir = MakeDataDir();
        // Slot 0 is the player's own; the loader's bots follow from slot 1.
        PlayerCount = 1;
    }
    static std::vector<std::string> BotNames()
    {
        std::vector<std::string> names;
        for (int p = 1; p < PlayerCount; ++p) {
            // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
            // returning a vector cannot do.
            EXPECT_TRUE(Players[p].isBot) << p;
            names.push_back(PlayerNames[p]);
        }
        return names;
    }
    static inline GlSession session;
};

TEST_F(RosterTest, EveryRosterLineBecomesABotWithItsSkinsAndModels)
{
    using Names = std::vector<std::string>;
    // A line of 100 characters becomes two bots, cut after 79: 79 + 21 = 100.
    const std::string x79(79, 'x'), x21(21, 'x');
    const struct {
        const char* what;
        std::string roster;
        Names bots;
    } cases[] = {
        {"CR LF", "Alpha\r\nBeta\r\n", {"Alpha", "Beta"}},
        {"LF, no final end", "Alpha\nBeta", {"Alpha", "Beta"}},
        {"empty file", "", {}},
        {"100 characters", std::string(100, 'x') + "\r\n", {x79, x21}},
        {"leading blanks kept in the folder name", "  Alpha\n", {"  Alpha"}},
        {"empty line: skins straight in Skins", "\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp ran just once for the whole table, so each case repeats its reset; bots or files
        // of one case must not count in the next.
        ResetGameState();
        DataDir = MakeDataDir();
        PlayerCount = 1;
        WriteRoster(DataDir, c.roster);
        // Each expected name needs its pictures on disk, or the load ends in a BitmapError.
        for (const std::string& name : c.bots)
            WriteSkins(DataDir, name);
        ASSERT_NO_THROW(LoadTexturesAndModels());
        EXPECT_EQ(PlayerCount, 1 + static_cast<int>(c.bots.size()));
        EXPECT_EQ(BotNames(), c.bots);
        for (int p = 1; p < PlayerCount; ++p) {
            // Texture names go in tens per slot, with the four skins first: slot 2 has 20 to 23.
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(glIsTexture(TextureNames[10 * p + k])) << p << " skin " << k;
            EXPECT_TRUE(glIsList(DisplayListBase + p)) << p;
            EXPECT_TRUE(glIsList(DisplayListBase + BodyListOffset + p)) << p;
        }
    }
}

TEST_F(RosterTest, NameLeadingOutOfTheSkinsFolderIsRefused)
{
    // Beta stands after the refused lines to show that they neither end the reading nor use up a
    // slot. The name with a backslash is refused on every platform, not just where that separates
    // folders.
    WriteRoster(DataDir, "Alpha\n../Alpha\n..\nup\\Alpha\nBeta\n");
    WriteSkins(DataDir, "Alpha");
    WriteSkins(DataDir, "Beta");
    WriteSkins(DataDir + "Data/", "Alpha");  // what "../Alpha" would reach
    LoadTexturesAndModels();
    EXPECT_EQ(BotNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    const struct {
        int line;
        const char* name;
    } refused[] = {{2, "../Alpha"}, {3, ".."}, {4, "up\\Alpha"}};
    for (const auto& r : refused)
        EXPECT_TRUE(ConsoleShows("  Roster line " + std::to_string(r.line) + ": bot name \"" + r.name +
                                 "\" refused: it leads out of " + plat::NativePath("Data/Skins/")))
            << r.name;
}

// A million refused lines: the first five named, one line for the rest.
TEST_F(RosterTest, RefusedLinesBeyondTheFifthAreCountedInOneLine)
{
    std::string roster = "Alpha\n";
    for (int i = 0; i < 1000000; ++i)
        roster += "../x\n";
    WriteRoster(DataDir, roster + "Beta\n");
    WriteSkins(DataDir, "Alpha");
    WriteSkins(DataDir, "Beta");
    LoadTexturesAndModels();
    EXPECT_EQ(BotNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    const std::vector<std::string> lines = ConsoleLines();
    const auto refusal = [](const std::string& line) { return line.find("refused") != std::string::npos; };
    // Five refusals by name plus the closing count, which also holds the word "refused"; 1000000 -
    // 5 leaves 999995 for it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), refusal), 6);
    for (int line = 2; line <= 6; ++line)
        EXPECT_TRUE(ConsoleShows("  Roster line " + std::to_string(line) +
                                 ": bot name \"../x\" refused: it leads out of " + plat::NativePath("Data/Skins/")))
            << line;
    EXPECT_TRUE(ConsoleShows("  999995 more roster line(s) refused"));
}

// A pipe, a device or a folder where a file should be: refused at once, like a missing file.
TEST_F(RosterTest, DataThatIsNotARegularFileIsRefusedLikeAMissingFile)
{
    namespace fs = std::filesystem;
    std::vector<std::function<void(const fs::path&)>> breakers = {
        [](const fs::path& path) { fs::create_directory(path); }};
#ifndef _WIN32
    // Named pipes, and links to devices, are POSIX's.
    breakers.push_back([](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); });
    // This device never reaches an end, so a loader that read it like a file would not return.
    breakers.push_back([](const fs::path& path) { fs::create_symlink("/dev/zero", path); });
#endif
    for (const auto& replace : breakers) {
        for (const std::string file : {"Data/textures/lava.bmp", "Data/Skins/Alpha/Leg.bmp"}) {
            ResetGameState();
            DataDir = MakeDataDir();
            PlayerCount = 1;
            WriteRoster(DataDir, "Alpha\n");
            WriteSkins(DataDir, "Alpha");
            // The good file has to go first: neither a folder, a pipe nor a link can be created
            // under a name already taken.
            fs::remove(DataDir + file);
            replace(DataDir + file);
            try {
                LoadTexturesAndModels();
                // ADD_FAILURE lets the remaining files and breakers run; FAIL would leave the test
                // here.
                ADD_FAILURE() << "loaded " << file;
            } catch (const plat::BitmapError& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot load picture " + DataDir + plat::NativePath(file) + ": the file cannot be opened");
            }
        }
        ResetGameState();
        DataDir = MakeDataDir();
        PlayerCount = 1;
        // Nothing to remove here, as a new data folder has no roster. Unlike a picture, an
        // unreadable roster throws nothing: the game starts without bots.
        replace(DataDir + "Data/Enemies.dat");
        LoadTexturesAndModels();
        EXPECT_EQ(PlayerCount, 1);
        EXPECT_TRUE(ConsoleShows("  Cannot open " + plat::NativePath("Data/Enemies.dat") + ": no bots this time"));
    }
}

TEST_F(RosterTest, LinesBeyondTheFifteenthBotAreIgnored)
{
    std::string roster;
    // Two lines more than fit: with 15 bots that is 17 lines. They can all share one name, and so
    // one skins folder, since duplicates are accepted.
    for (int i = 0; i < MaxBots + 2; ++i)
        roster += "Alpha\n";
    WriteRoster(DataDir, roster);
    WriteSkins(DataDir, "Alpha");
    LoadTexturesAndModels();
    EXPECT_EQ(PlayerCount, MaxPlayers);
    // The highest skin index in use: 10 * 15 + 3 = 153.
    EXPECT_TRUE(glIsTexture(TextureNames[10 * MaxBots + 3])) << "the last slot's hands";
    EXPECT_TRUE(ConsoleShows("  Only 15 bots fit: 2 more roster line(s) ignored"));
}

TEST_F(RosterTest, MissingRosterMeansNoBots)
{
    LoadTexturesAndModels();
    EXPECT_EQ(PlayerCount, 1);
    EXPECT_TRUE(ConsoleShows("  Cannot open " + plat::NativePath("Data/Enemies.dat") + ": no bots this time"));
}

TEST_F(RosterTest, MissingPictureLeavesTheLoaderNamingTheFile)
{
    // No skins are written for Ghost, so the load fails at Head.bmp, after the bot's name has been
    // stored.
    WriteRoster(DataDir, "Ghost\n");
    try {
        LoadTexturesAndModels();
        FAIL() << "no error for a missing skin";
    } catch (const plat::BitmapError& error) {
        const std::string path = DataDir + plat::NativePath("Data/Skins/Ghost/Head.bmp");
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_EQ(PlayerNames[1], "Ghost") << "what was made before the failure stays";
}

TEST_F(RosterTest, SkinSmallerThanItsRegionIsPaddedWithOpaqueWhite)
{
    WriteRoster(DataDir, "Small\n");
    WriteSkins(DataDir, "Small");
    // Must follow WriteSkins, whose full-size Head.bmp it replaces. Green grows by 10 a row, so a
    // flipped or shifted picture would show in the texels.
    WriteBmp(DataDir + "Data/Skins/Small/Head.bmp", 16, 8, [](int, int y) { return Rgb{200, 10 * y, 0}; });
    LoadTexturesAndModels();
    // glGetTexImage writes the whole level without knowing the buffer's size, so this must hold
    // all 64 x 64 texels of 4 bytes, 16384 in all.
    std::vector<uint8_t> texels(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, TextureNames[10]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const auto texel = [&](int i, int j) {
        // Rows of 64 texels lie end to end: texel (15, 7) starts at byte (7 * 64 + 15) * 4 = 1852.
        const uint8_t* t = &texels[(j * 64 + i) * 4];
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ(texel(0, 0), (std::vector<int>{200, 0, 0, 255})) << "texture row 0 is the picture's top row";
    EXPECT_EQ(texel(15, 7), (std::vector<int>{200, 70, 0, 255}));
    // Column 16 and, below, row 8 are the first ones outside the 16 x 8 picture, so an edge off by
    // one is caught.
    EXPECT_EQ(texel(16, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(texel(3, 8), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(texel(63, 63), (std::vector<int>{255, 255, 255, 255}));
}

// A session's slot wears the skins of its name's roster slot when the roster holds the
// name; any other name, a person's or an unsafe one, gets a roster slot by its own slot,
// cycling; with no roster the model is untextured.
TEST(SessionSkins, NamedRosterSlotElseOneBySlotElseNone)
{
    const std::vector<std::string> roster = {"Alpha", "Bravo", "Charlie"};
    const struct {
        std::vector<std::string> roster;
        std::string name;
        int slot, skinSlot;
    } cases[] = {
        {roster, "Alpha", 0, 1},     // the server's bot of slot 0 has the roster's first name
        {roster, "Charlie", 2, 3},
        {roster, "Bravo", 15, 2},    // a name wears its skin in any slot
        {roster, "Boris", 0, 1},     // a person: by slot, cycling
        {roster, "Boris", 4, 2},
        {roster, "Boris", 15, 1},
        {roster, "../Alpha", 5, 3},  // never a path: only the roster's names are looked up
        {roster, "", 3, 1},
        {{}, "Alpha", 1, NoSkin},
    };
    // A name not in the roster gets slot % roster size + 1: with three names, slot 4 gives 2, slot
    // 5 gives 3 and slot 15 gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(SessionSkinSlot(c.roster, c.name, c.slot), c.skinSlot) << c.name << " in slot " << c.slot;
}
