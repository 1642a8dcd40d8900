// The bots' names the dedicated server reads from the game's roster: the same lines the
// game takes, without its GL unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Zandor_svroster.h"

namespace {

// The file's name holds the running test's name, so the two tests keep to separate files. Nothing
// creates the file before Write, and the refusal test counts on that for its first read.
class BotRoster : public ::testing::Test {
protected:
    std::filesystem::path path;
    void SetUp() override
    {
        path = std::filesystem::temp_directory_path() /
               ("quorvel-roster-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    }
    void TearDown() override { std::filesystem::remove(path); }
    // Binary, so that CR, LF and NUL reach the disk as given. The stream is a temporary: it is
    // flushed and closed by the end of the statement, before a test reads the file.
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(BotRoster, NamesAreTheLinesTheGameTakes)
{
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        std::vector<std::string> names;
    };
    // The 100 characters come back as 79 + 21, so a long line is cut without losing a character.
    // The NUL is joined on as a string of its own, since a plain literal would end there.
    const Case cases[] = {
        {"CR LF line ends", "Alpha\r\nBeta\r\n", 15, {"Alpha", "Beta"}},
        {"no final line end", "Alpha\nBeta", 15, {"Alpha", "Beta"}},
        {"an empty file", "", 15, {}},
        {"blanks kept, text after CR or NUL dropped", " Al pha \rjunk\nBe" + std::string(1, '\0') + "ta\n", 15,
         {" Al pha ", "Be"}},
        {"a line of 100 characters is two names", std::string(100, 'x') + "\n", 15,
         {std::string(79, 'x'), std::string(21, 'x')}},
        {"names leading out of the skins folder left out", "..\n.\na/b\nc\\d\nGood\n", 15, {"Good"}},
        {"no more than the limit", "A\nB\nC\nD\n", 2, {"A", "B"}},
    };
    for (const Case& c : cases) {
        Write(c.text);
        // The stale name shows that a read replaces the list; the empty file must leave it empty.
        std::vector<std::string> names = {"stale"};
        std::string reason;
        EXPECT_TRUE(ReadBotRoster(path.string(), c.limit, names, reason)) << c.what;
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST_F(BotRoster, AMissingOrOversizedFileIsRefusedWithTheReason)
{
    std::vector<std::string> names;
    std::string reason;
    EXPECT_FALSE(ReadBotRoster(path.string(), 15, names, reason));
    EXPECT_EQ(reason, "cannot open " + path.string());
    // One byte over the limit, the smallest size that must be refused.
    Write(std::string(MaxRosterBytes + 1, 'x'));
    EXPECT_FALSE(ReadBotRoster(path.string(), 15, names, reason));
    EXPECT_EQ(reason, path.string() + " is larger than 65536 bytes");
    EXPECT_TRUE(names.empty());
}

}  // namespace
