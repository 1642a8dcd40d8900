/*
 * Checks three helpers on fixed inputs: splitting a roster's text into lines, judging a skin name,
 * and cutting RGBA texels out of an RGB picture. RosterNames() gathers repeated reads into one
 * list, so a case compares a whole file at once. The two table tests use EXPECT, so a failing row
 * is reported by its label or name and later rows still run.
 */
#include <gtest/gtest.h>

#include "Zandor_gl.h"
#include "Zandor_roster.h"
#include "bitmap.h"

using namespace std::string_literals;
using Names = std::vector<std::string>;

Names RosterNames(const std::string& contents)
{
    Names names;
    // Nothing here steps pos: NextRosterLine() has to move it on, even over an empty line, or the
    // loop would not end.
    for (size_t pos = 0; pos < contents.size();)
        names.emplace_back(NextRosterLine(contents, pos));
    return names;
}

TEST(NextRosterLine, SplitsReadsLikeTheLineReader)
{
    const std::string long100(100, 'x');
    const std::string exactly79(79, 'y');
    struct Case {
        const char* what;
        // A std::string because one case has a NUL inside; the s suffix there keeps the text after
        // it, where a plain literal would end at "Al".
        std::string contents;
        Names names;
    };
    const Case cases[] = {
        {"CR LF ends", "Alpha\r\nBeta\r\n", {"Alpha", "Beta"}},
        {"LF ends, no final end", "Alpha\nBeta", {"Alpha", "Beta"}},
        {"empty file", "", {}},
        {"100 characters make two reads", long100 + "\n", {std::string(79, 'x'), std::string(21, 'x')}},
        {"79 characters leave the line end for a read of its own", exactly79 + "\n", {exactly79, ""}},
        {"blanks kept", "  Spaced Out \r\n", {"  Spaced Out "}},
        {"empty line", "Alpha\n\nBeta\n", {"Alpha", "", "Beta"}},
        {"text after CR or NUL ignored", "Al\0pha\nBeta\rjunk\n"s, {"Al", "Beta"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RosterNames(c.contents), c.names) << c.what;
}

TEST(IsSafeSkinName, RefusesNamesLeadingOutOfTheSkinsFolder)
{
    struct Case {
        const char* name;
        bool safe;
    };
    // A lone . or .. is refused only as the whole name; a slash or backslash is refused wherever
    // it stands.
    const Case cases[] = {
        {"Alpha", true}, {"", true}, {" Alpha ", true}, {"...", true}, {"a.b", true},
        {".", false}, {"..", false}, {"../Alpha", false}, {"a/b", false}, {"/etc", false},
        {"..\\Alpha", false}, {"a\\b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeSkinName(c.name), c.safe) << '"' << c.name << '"';
}

TEST(TextureRegion, CopiesTopRowFirstAndFillsOutsideWithOpaqueWhite)
{
    // 3 x 2 picture: pixel (x, y) = (10 x + 1, 10 y + 2, 7)
    plat::Bitmap picture;
    picture.width = 3;
    picture.height = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.rgb.insert(picture.rgb.end(), {uint8_t(10 * x + 1), uint8_t(10 * y + 2), 7});

    // The 4 x 4 block starts at picture (1, 0), so texel (i, j) shows picture (1 + i, j), and only
    // i and j below 2 fall inside.
    const std::vector<uint8_t> texels = TextureRegion(picture, 1, 0, 4, 4);
    ASSERT_EQ(texels.size(), 4u * 4 * 4);
    auto texel = [&](int i, int j) {
        const uint8_t* t = &texels[(j * 4 + i) * 4];
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ(texel(0, 0), (std::vector<int>{11, 2, 7, 255}));   // picture (1, 0)
    EXPECT_EQ(texel(1, 1), (std::vector<int>{21, 12, 7, 255}));  // picture (2, 1)
    EXPECT_EQ(texel(2, 0), (std::vector<int>{255, 255, 255, 255}));  // right of the picture
    EXPECT_EQ(texel(0, 2), (std::vector<int>{255, 255, 255, 255}));  // below it
    EXPECT_EQ(texel(3, 3), (std::vector<int>{255, 255, 255, 255}));
}
