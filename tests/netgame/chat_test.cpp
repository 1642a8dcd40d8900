// What a person may send the server besides inputs: names it shows as they are, and the
// pace of chat lines and names.
#include <gtest/gtest.h>

#include "Zandor_chat.h"
#include "Zandor_snap.h"

namespace {

TEST(NetNames, OnlyANameTheServerShowsAsItIsPasses)
{
    const struct {
        std::string name, fault;
    } cases[] = {
        {"Zed", ""},
        {std::string(MaxSnapNameBytes, 'n'), ""},
        {"\xc4ngel", ""},  // Windows-1252 letters are the font's
        {"Ranger Two", "A name in a network game is one word"},
        {std::string(MaxSnapNameBytes + 1, 'n'), "A name in a network game is at most 32 characters"},
        {"Bell\a", "A name cannot hold control characters"},
        {"Del\x7f", "A name cannot hold control characters"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetNameFault(c.name), c.fault) << c.name;
}

TEST(ChatPace, TwoAtOnceThenOneASecond)
{
    ChatPace_t pace;
    EXPECT_TRUE(TakeChatTurn(pace, 5000));
    EXPECT_TRUE(TakeChatTurn(pace, 5000));
    EXPECT_FALSE(TakeChatTurn(pace, 5999));
    EXPECT_TRUE(TakeChatTurn(pace, 6000));
    EXPECT_FALSE(TakeChatTurn(pace, 6999));
    EXPECT_TRUE(TakeChatTurn(pace, 9000)) << "after a pause";
    EXPECT_TRUE(TakeChatTurn(pace, 9000)) << "two at once again";
    EXPECT_FALSE(TakeChatTurn(pace, 9000));
}

}  // namespace
