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
    for (int entry : {0, 1, 38, BindingCount - 1}) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(KeyHeldBy(entry, Game));
        EXPECT_FALSE(KeyHeldBy(entry, Console));
        EXPECT_TRUE(ClaimKey(entry, Game));
        EXPECT_TRUE(ClaimKey(entry, Game)) << "a repeat";
        EXPECT_TRUE(KeyHeldBy(entry, Game));
        EXPECT_FALSE(KeyHeldBy(entry, Console));
        EXPECT_FALSE(ClaimKey(entry, Console)) << "down in the game";
        EXPECT_TRUE(KeyHeldBy(entry, Game)) << "the other window's claim takes nothing";
        EXPECT_FALSE(ReleaseKey(entry, Console)) << "the release is not the console's";
        EXPECT_FALSE(KeyHeldBy(entry, Game)) << "up is up, wherever it came";
        EXPECT_TRUE(ClaimKey(entry, Console)) << "down again, now in the console";
        EXPECT_TRUE(KeyHeldBy(entry, Console));
        EXPECT_FALSE(KeyHeldBy(entry, Game));
        EXPECT_TRUE(ReleaseKey(entry, Console));
        EXPECT_FALSE(ReleaseKey(entry, Console)) << "a second release";
    }
}

TEST_F(KeyOwnership, EachKeyHasItsOwnOwner)
{
    ASSERT_TRUE(ClaimKey(37, Game));
    ASSERT_TRUE(ClaimKey(39, Console));
    EXPECT_TRUE(ClaimKey(38, Console)) << "a neighbour of either";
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
        EXPECT_TRUE(ClaimKey(entry, Game));
        EXPECT_TRUE(ClaimKey(entry, Console));
        EXPECT_FALSE(KeyHeldBy(entry, Game));
        EXPECT_FALSE(KeyHeldBy(entry, Console));
        EXPECT_TRUE(ReleaseKey(entry, Game));
        EXPECT_TRUE(ReleaseKey(entry, Console));
    }
    for (int entry = 0; entry < BindingCount; ++entry)
        ASSERT_TRUE(ClaimKey(entry, Console)) << entry << " was taken by a claim outside the table";
}

}  // namespace
