// A demo read in slices: each slice ends at its budget on the clock, a demo longer than any
// real match is refused long before its end, and what the slices find is what reading the
// whole at once finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoread.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "demo_match.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr double SliceBudget = 0.02;
constexpr double Tick = 0.001;

// Moves on by a millisecond at every look.
double FakeNow = 0;
double FakeClock()
{
    return FakeNow += Tick;
}

class DemoReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        StartDemoMatch(MaxPlayers);
        path_ = (fs::path(TestConfigFolder()) / "reader.dem").string();
    }
    void TearDown() override { fs::remove(path_); }

    void Write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

    // Slices of SliceBudget on the fake clock until the reader is done; false when one of
    // them looked at the clock past its budget and went on, or read or checked more than a
    // chunk or a part between two looks.
    struct Sliced {
        int slices = 0;
        bool withinBudget = true;
    };
    static Sliced ReadInSlices(DemoReader& reader)
    {
        Sliced sliced;
        for (bool done = false; !done && sliced.slices < 1000000; ++sliced.slices) {
            const double before = FakeNow;
            const size_t read = reader.BytesRead();
            done = reader.Continue(SliceBudget, FakeClock);
            const double looks = (FakeNow - before) / Tick;
            sliced.withinBudget = sliced.withinBudget && looks < SliceBudget / Tick + 2.5 &&
                                  reader.BytesRead() - read <= DemoReadChunk * static_cast<size_t>(looks);
        }
        return sliced;
    }

    std::string path_;
};

// The 64 MB demo of five million seconds in which nothing is done stops at the first second
// past a day, a small part of the way in, slice by slice.
TEST_F(DemoReaderTest, A64MegabyteDemoIsRefusedAtItsFirstSecondPastADay)
{
    const std::string bytes = IdleDemo(IdleSecondsIn(MaxDemoBytes));
    ASSERT_GT(bytes.size(), MaxDemoBytes - IdleSecondBytes);
    ASSERT_GT(bytes.size() / IdleSecondBytes, 5000000u);
    Write(bytes);
    DemoReader reader;
    ASSERT_TRUE(reader.Open(path_).Ok());
    const Sliced sliced = ReadInSlices(reader);
    EXPECT_EQ(reader.Status().message, "Demo " + path_ + ": longer than 24 hours");
    EXPECT_LT(reader.BytesRead(), MaxDemoSeconds * IdleSecondBytes + 2 * DemoReadChunk);
    EXPECT_GT(sliced.slices, 10);
    EXPECT_TRUE(sliced.withinBudget);
}

// A day to the second, with a header of the longest names that spans two chunks, is a
// demo; cut or with more after its end, the slices say what the whole read at once says.
TEST_F(DemoReaderTest, SlicesFindWhatTheWholeFinds)
{
    for (int p = 0; p < PlayerCount; ++p)
        PlayerNames[p] = std::string(EditLineLimit, static_cast<char>('a' + p));
    const std::string day = IdleDemo(MaxDemoSeconds);
    const size_t headerEnd = IdleDemo(0).size() - 12;
    ASSERT_GT(headerEnd, DemoReadChunk);
    const size_t midChunk = 2 * DemoReadChunk + DemoReadChunk / 3;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // of the whole read at once
    };
    const Case cases[] = {
        {"a day", day, ""},
        {"a day and a second", IdleDemo(MaxDemoSeconds + 1), "Demo " + path_ + ": longer than 24 hours"},
        {"cut in the header", day.substr(0, DemoReadChunk + 5), "Demo " + path_ + ": truncated in the header"},
        {"cut in a second", day.substr(0, midChunk), ""},
        {"cut at its end", day.substr(0, day.size() - 1), ""},
        {"a byte after the end", day + "x", "Demo " + path_ + ": corrupt at its end"},
    };
    for (const Case& c : cases) {
        DemoFile_t whole;
        const DemoStatus_t expected = ParseDemo(c.bytes, path_, whole);
        if (!c.message.empty()) {
            EXPECT_EQ(expected.message, c.message) << c.what;
        } else if (c.bytes.size() != day.size()) {
            EXPECT_EQ(expected.fault, DemoFault::Truncated) << c.what << ": " << expected.message;
        }
        Write(c.bytes);
        DemoReader reader;
        ASSERT_TRUE(reader.Open(path_).Ok()) << c.what;
        EXPECT_TRUE(ReadInSlices(reader).withinBudget) << c.what;
        EXPECT_EQ(reader.Status().message, expected.message) << c.what;
        if (expected.Ok()) {
            EXPECT_EQ(reader.Demo().steps, MaxDemoSeconds * DemoStepsPerSecond) << c.what;
            EXPECT_EQ(reader.Demo().seconds.size(), whole.seconds.size()) << c.what;
            EXPECT_EQ(reader.Demo().bytes, c.bytes) << c.what;
        }
    }
}

}  // namespace
