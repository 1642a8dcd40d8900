// The console's text buffer, its prompt and its keys, on a console without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "test_support.h"

namespace {

std::vector<std::string> BufferLines()
{
    return {ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count};
}

void FillBuffer(int lines)
{
    ConsoleBuffer.count = 0;
    for (int i = 0; i < lines; ++i)
        ConsoleAddLine("line " + std::to_string(i));
}

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        frmCon = &console;
        ConsoleBuffer.count = 0;
    }
    void TearDown() override { frmCon = nullptr; }
    TfrmCon console{false};
};

TEST(ConsoleBuffer, PrintWrapsAtSixtyCharacters)
{
    struct Case { size_t length; std::vector<size_t> lineLengths; };
    const Case cases[] = {{150, {60, 60, 30}}, {0, {0}}, {60, {60}}, {61, {60, 1}}, {120, {60, 60}}};
    for (const Case& c : cases) {
        ConsoleBuffer = ConsoleBuffer_t{};
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        ConsolePrint(text, false);
        std::vector<size_t> lengths;
        std::string joined;
        for (const std::string& line : BufferLines()) {
            lengths.push_back(line.size());
            joined += line;
        }
        EXPECT_EQ(lengths, c.lineLengths) << c.length << " characters";
        EXPECT_EQ(joined, text);
    }
}

TEST(ConsoleBuffer, KeepsTheNewestThirtyTwoLines)
{
    FillBuffer(40);
    ASSERT_EQ(ConsoleBuffer.count, 32);
    EXPECT_EQ(ConsoleBuffer.lines[0], "line 8");
    EXPECT_EQ(ConsoleBuffer.lines[31], "line 39");
}

TEST(ConsoleBuffer, PrintBeforeTheWindowExistsStoresTheLines)
{
    ConsoleBuffer = ConsoleBuffer_t{};
    frmCon = nullptr;
    ConsolePrint("early", true);
    EXPECT_EQ(BufferLines(), std::vector<std::string>{"early"});
}

TEST_F(Console, ConstructorPrintsTheBanner)
{
    TfrmCon fresh(false);
    const std::vector<std::string> expected = {ConsoleSeparator, "Quorvel 3D", CreditLine, HomeSiteLine,
                                               ConsoleSeparator};
    EXPECT_EQ(BufferLines(), expected);
    EXPECT_EQ(ConsoleSeparator, std::string(60, '='));
    EXPECT_TRUE(EditLine.empty());
}

// Each case: lines in the buffer, the typed text; the buffer after the redraw.
TEST_F(Console, RedrawTakesThePromptOffAgain)
{
    struct Case { const char* what; int lines; std::string typed; int linesAfter; };
    const Case cases[] = {
        {"one row", 5, "bind", 5},
        {"two rows", 5, std::string(56, 'x'), 5},
        {"second row starts like a prompt", 5, std::string(56, 'x') + "NEW>", 5},
        {"full buffer scrolls one line out", 32, "", 31},
        {"full buffer, two rows", 32, std::string(56, 'x'), 30},
        {"prompt larger than the buffer", 10, std::string(40 * 60, 'x'), 0},
    };
    for (const Case& c : cases) {
        FillBuffer(c.lines);
        const std::vector<std::string> before = BufferLines();
        EditLine = c.typed;
        console.Refresh();
        EXPECT_FALSE(RefreshBusy) << c.what;
        ASSERT_EQ(ConsoleBuffer.count, c.linesAfter) << c.what;
        // What stays is the newest part of what was there.
        const std::vector<std::string> kept(before.end() - c.linesAfter, before.end());
        EXPECT_EQ(BufferLines(), kept) << c.what;
        EXPECT_EQ(EditLine, c.typed) << c.what;
    }
}

TEST_F(Console, NestedRedrawReturnsAtOnce)
{
    FillBuffer(32);
    RefreshBusy = true;
    console.Refresh();
    EXPECT_EQ(ConsoleBuffer.count, 32);
    RefreshBusy = false;
}

TEST_F(Console, TypedCharacters)
{
    struct Case { const char* what; std::vector<unsigned char> typed; std::string editLine; };
    const Case cases[] = {
        {"printable and Windows-1252", {'b', 'i', ' ', 0xE9, 0xFF, 0x7F}, "bi \xE9\xFF\x7F"},
        {"control characters are not added", {'a', 13, 8, 27, 9, 0, 31, 'b'}, "ab"},
        {"console keys hide and are not added", {'a', '~', 0x60, 0xA8, 0xB8, 'b'}, "ab"},
        {"within quotes they are typed", {'b', '"', 0x60, '~', 0xA8, '"', 0x60, '"', 0xB8}, "b\"`~\xA8\"\"\xB8"},
    };
    for (const Case& c : cases) {
        EditLine.clear();
        for (unsigned char character : c.typed)
            console.FormKeyPress(character);
        EXPECT_EQ(EditLine, c.editLine) << c.what;
    }
}

TEST_F(Console, EveryKeyRedraws)
{
    // A redraw of a full buffer scrolls its oldest line out: the trace of each redraw.
    FillBuffer(32);
    console.FormKeyPress(1);
    EXPECT_EQ(ConsoleBuffer.count, 31);
    FillBuffer(32);
    console.FormKeyPress('~');
    EXPECT_EQ(ConsoleBuffer.count, 31);
    FillBuffer(32);
    console.FormKeyDown(8);  // Backspace with nothing typed
    EXPECT_EQ(ConsoleBuffer.count, 31);
    EXPECT_TRUE(EditLine.empty());
    FillBuffer(32);
    console.FormKeyDown(65);
    EXPECT_EQ(ConsoleBuffer.count, 31);
}

TEST_F(Console, BackspaceAndEscapeEdit)
{
    EditLine = "fov 9";
    console.FormKeyDown(8);
    EXPECT_EQ(EditLine, "fov ");
    console.FormKeyDown(27);
    EXPECT_EQ(EditLine, "fov ");
}

TEST_F(Console, EnterEchoesWithoutThePrompt)
{
    FillBuffer(3);
    for (char c : std::string("xyzzy"))
        console.FormKeyPress(static_cast<unsigned char>(c));
    console.FormKeyDown(13);
    EXPECT_TRUE(EditLine.empty());
    ASSERT_GE(ConsoleBuffer.count, 4);
    EXPECT_EQ(ConsoleBuffer.lines[3], "xyzzy");
    for (const std::string& line : BufferLines())
        EXPECT_NE(line.rfind("NEW>", 0), 0u) << line;

    const int before = ConsoleBuffer.count;
    console.FormKeyDown(13);
    ASSERT_GE(ConsoleBuffer.count, before + 1);
    EXPECT_EQ(ConsoleBuffer.lines[before], "");
}

// Once frames run, what the events since the last frame changed is drawn once, at its end.
TEST_F(Console, BetweenFramesKeysRedrawOnceAtTheBatchEnd)
{
    console.EndBatch();
    FillBuffer(32);
    for (char c : std::string("typed fast"))
        console.FormKeyPress(static_cast<unsigned char>(c));
    console.FormKeyDown(8);
    EXPECT_EQ(ConsoleBuffer.count, 32) << "no redraw yet";
    console.EndBatch();
    EXPECT_EQ(ConsoleBuffer.count, 31);
    EXPECT_EQ(EditLine, "typed fas");
}

TEST_F(Console, TypingAndPastingStopAtTheLimit)
{
    EditLine.assign(EditLineLimit - 1, 'x');
    console.FormKeyPress('a');
    console.FormKeyPress('b');
    EXPECT_EQ(EditLine.size(), EditLineLimit);
    EXPECT_EQ(EditLine.back(), 'a');

    struct Case { std::string before, clipboard, after; };
    const Case cases[] = {
        {"say ", "hello\nsecond line", "say hello"},
        {"", "a\tb\x7F\xE9\r\nc", "ab\x7F\xE9"},  // control characters drop out
        {"", "\nonly the first line counts", ""},
        {"", std::string(EditLineLimit + 5, 'p'), std::string(EditLineLimit, 'p')},
        {std::string(EditLineLimit - 2, 'x'), "yz!", std::string(EditLineLimit - 2, 'x') + "yz"},
    };
    for (const Case& c : cases) {
        EditLine = c.before;
        PasteIntoEditLine(c.clipboard);
        EXPECT_EQ(EditLine, c.after) << c.clipboard.substr(0, 20);
    }
}

// A key that went down in the game window (held when the console opened) repeats into the
// console without typing; a key of the console's own types as ever.
TEST_F(Console, KeysThatWentDownInTheGameAreNotTheConsoles)
{
    ClaimKey('A', KeyOwner::Game, false);
    console.FormKeyDown('A', true);
    console.FormKeyPress('a');
    console.FormKeyDown('B');
    console.FormKeyPress('b');
    console.FormKeyDown(38);  // a key without a character in between: the next one is typed
    console.FormKeyDown('C');
    console.FormKeyPress('c');
    EXPECT_EQ(EditLine, "bc");
    EXPECT_TRUE(KeyHeldBy('B', KeyOwner::Console));
    console.FormKeyUp('A');
    console.FormKeyUp('B');
    EXPECT_FALSE(KeyHeldBy('A', KeyOwner::Game)) << "released in the console: nobody's";
    EXPECT_FALSE(KeyHeldBy('B', KeyOwner::Console));
    console.FormKeyDown('A');
    console.FormKeyPress('a');
    EXPECT_EQ(EditLine, "bca");
}

// A key held in the game while the keyboard went to another program came up there: the
// game never heard its release. Its next press in the console is a fresh one, and types.
TEST_F(Console, AFreshPressOfAKeyWhoseReleaseWentElsewhereTypes)
{
    ClaimKey('A', KeyOwner::Game, false);
    console.FormKeyDown('A', false);
    console.FormKeyPress('a');
    EXPECT_EQ(EditLine, "a");
    EXPECT_TRUE(KeyHeldBy('A', KeyOwner::Console));
}

}  // namespace
