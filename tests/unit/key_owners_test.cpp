// Who holds a key: the window it went down in sees its repeats and its release, the other
// window neither; entries outside the binding table belong to whichever window asks.
#include <gtest/gtest.h>

#include "Zandor_input.h"
#include "test_support.h"

namespace {

constexpr KeyOwner Game = KeyOwner::Game, Console = KeyOwner::Console;

class KeyOwnership : public ::testing::Test {
protected:
    void SetUp() override { ResetKeyOwners(); }
};

TEST_F(KeyOwnership, AKeyIsItsWindowsUntilItComesUp)
{
    constexpr bool Press = false, Repeat = true;
    for (int entry : {0, 1, 38, BindingCount - 1}) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(KeyHeldBy(entry, Game));
        EXPECT_FALSE(KeyHeldBy(entry, Console));
        EXPECT_TRUE(ClaimKey(entry, Game, Press));
        EXPECT_TRUE(ClaimKey(entry, Game, Repeat));
        EXPECT_TRUE(KeyHeldBy(entry, Game));
        EXPECT_FALSE(KeyHeldBy(entry, Console));
        EXPECT_FALSE(ClaimKey(entry, Console, Repeat)) << "its repeat is not the console's";
        EXPECT_TRUE(KeyHeldBy(entry, Game)) << "the other window's claim takes nothing";
        EXPECT_FALSE(ReleaseKey(entry, Console)) << "the release is not the console's";
        EXPECT_FALSE(KeyHeldBy(entry, Game)) << "up is up, wherever it came";
        EXPECT_TRUE(ClaimKey(entry, Console, Press)) << "down again, now in the console";
        EXPECT_TRUE(KeyHeldBy(entry, Console));
        EXPECT_FALSE(KeyHeldBy(entry, Game));
        EXPECT_TRUE(ReleaseKey(entry, Console));
        EXPECT_FALSE(ReleaseKey(entry, Console)) << "a second release";
    }
}

// A press whose release went elsewhere (another program had the keyboard) starts afresh.
TEST_F(KeyOwnership, AFreshPressIsTheWindowsWhereverTheKeyWasHeld)
{
    ASSERT_TRUE(ClaimKey(38, Game, false));
    EXPECT_TRUE(ClaimKey(38, Console, false));
    EXPECT_TRUE(KeyHeldBy(38, Console));
    EXPECT_FALSE(KeyHeldBy(38, Game));
    EXPECT_FALSE(ClaimKey(38, Game, true));
}

TEST_F(KeyOwnership, EachKeyHasItsOwnOwner)
{
    ASSERT_TRUE(ClaimKey(37, Game, false));
    ASSERT_TRUE(ClaimKey(39, Console, false));
    EXPECT_TRUE(ClaimKey(38, Console, true)) << "a neighbour of either";
    EXPECT_TRUE(ReleaseKey(37, Game));
    EXPECT_TRUE(KeyHeldBy(39, Console));
    EXPECT_TRUE(KeyHeldBy(38, Console));
    ResetKeyOwners();
    for (int entry = 0; entry < BindingCount; ++entry)
        ASSERT_FALSE(KeyHeldBy(entry, Game) || KeyHeldBy(entry, Console)) << entry;
}

// Key codes from 255 up, and no button at all, never reach the table.
TEST_F(KeyOwnership, EntriesOutsideTheTableAreAnyWindowsAndNobodysHeld)
{
    for (int entry : {-1, BindingCount, BindingCount + 1, 1000, 65535}) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(ClaimKey(entry, Game, false));
        EXPECT_TRUE(ClaimKey(entry, Console, true));
        EXPECT_FALSE(KeyHeldBy(entry, Game));
        EXPECT_FALSE(KeyHeldBy(entry, Console));
        EXPECT_TRUE(ReleaseKey(entry, Game));
        EXPECT_TRUE(ReleaseKey(entry, Console));
    }
    for (int entry = 0; entry < BindingCount; ++entry)
        ASSERT_TRUE(ClaimKey(entry, Console, true)) << entry << " was taken by a claim outside the table";
}

}  // namespace
