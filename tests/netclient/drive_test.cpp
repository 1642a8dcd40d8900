// What drives a client with nobody at the keyboard, and the game's own input turned into
// mouse counts: the server must turn the player by the very degrees the client's step did.
#include <gtest/gtest.h>

#include <cstring>

#include "Zandor_island.h"
#include "Zandor_netdrive.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"

namespace {

// Stricter than ==, which holds 0.0 and -0.0 to be equal; here a lost sign of zero counts as a
// difference.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(InputStepOfTest, TheCountsGiveTheMousesTurnBackToTheBit)
{
    for (const float sensitivity : {1.0f, 7.0f, 13.5f, 25.0f}) {
        for (const int64_t pixels : {0LL, 1LL, -1LL, 3LL, -77LL, 400LL, 12345LL, -999999LL, 1048575LL}) {
            StepInput_t input;
            input.held = ButtonMoveForward;
            input.tapped = ButtonAttack;
            input.yawTurn = MouseTurn(pixels, sensitivity);
            // Negated both inside and outside the call, so the pitch tests the opposite sign to
            // the yaw. The division cuts towards zero: 400 pixels give -133, and 1 gives 0, whose
            // negated turn must come back with the same sign bit.
            input.pitchTurn = -MouseTurn(-pixels / 3, sensitivity);
            input.actions = {LocalAction::Jump};
            // The counts are taken at the same sensitivity that made the turns; the way there and
            // back is exact only for that pair.
            const StepInput_t back = ToStepInput(InputStepOf(input, sensitivity));
            EXPECT_TRUE(SameBits(back.yawTurn, input.yawTurn)) << pixels << " at " << sensitivity;
            EXPECT_TRUE(SameBits(back.pitchTurn, input.pitchTurn)) << pixels << " at " << sensitivity;
            EXPECT_EQ(back.held, input.held);
            EXPECT_EQ(back.tapped, input.tapped);
            EXPECT_EQ(back.actions, input.actions);
        }
    }
}

TEST(NetScriptTest, StepsAreReadAndPlayedInALoop)
{
    NetScript_t script;
    std::string error;
    // The comment, the empty line and the line of blanks give no steps, and the carriage return
    // does no harm. A step is the buttons held, those tapped, the two mouse counts and then
    // optional letters for actions.
    ASSERT_TRUE(ReadNetScript("# a walk\r\n4 0 10 -3\n\n  \n20 16 0 0 jr\n", script, error)) << error;
    ASSERT_EQ(script.steps.size(), 2u);
    const InputStep_t first = NetScriptStep(script);
    EXPECT_EQ(first.held, ButtonMoveForward);
    EXPECT_EQ(first.dx, 10);
    EXPECT_EQ(first.dy, -3);
    const InputStep_t second = NetScriptStep(script);
    // The 20 in the script is 4 + 16, forward and attack held together, and the second field's 16
    // is the attack's tap. The letters become actions in the order written.
    EXPECT_EQ(second.held, ButtonMoveForward | ButtonAttack);
    EXPECT_EQ(second.tapped, ButtonAttack);
    EXPECT_EQ(second.actions, (std::vector<LocalAction>{LocalAction::Jump, LocalAction::Respawn}));
    // The script keeps its own place, so the third call comes round to the first step.
    EXPECT_EQ(NetScriptStep(script), first);
}

TEST(NetScriptTest, ALineBeyondTheLimitsIsRefusedByItsNumber)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no steps"},
        {"# nothing\n", "no steps"},
        {"4 0 1\n", "line 1 is not"},
        {"4 0 1 1\n32 0 0 0\n", "line 2 is not"},
        {"4 0 1048577 0\n", "line 1 is not"},
        {"4 0 1 1 x\n", "line 1 is not"},
        {"4 0 1 1 jjjjjjjjj\n", "line 1 is not"},
        {"4 0 1 1 2\n", "line 1 is not"},
        {"4x 0 1 1\n", "line 1 is not"},
    };
    for (const auto& c : cases) {
        NetScript_t script;
        // A step already there shows whether a refused text, even one whose first line was good,
        // has touched the script.
        script.steps.push_back({});
        std::string error;
        EXPECT_FALSE(ReadNetScript(c.text, script, error)) << c.text;
        EXPECT_TRUE(error.starts_with(c.error)) << c.text << ": " << error;
        EXPECT_EQ(script.steps.size(), 1u) << "a refused script changes nothing";
    }
}

class NetBotTest : public testing::Test {
protected:
    // The seed is set before the island is generated, so that each test gets the same heights and
    // spawns. Player 1, whom the tests have the bot steer, is set up as a human standing on the
    // ground.
    void SetUp() override
    {
        SeedRandom(1999);
        GenerateHeightsAndSpawns();
        PlayerCount = 2;
        Respawn(0);
        Respawn(1);
        Players[1].onGround = true;
        Players[1].isBot = false;
    }
};

TEST_F(NetBotTest, TheBotHopsAndRespawnsAsTheKeyboardWouldAndLeavesTheTablesAlone)
{
    NetBot_t bot = MakeNetBot(5);
    const PlayerSlot before = Players[1];
    const uint32_t random = RandomState();
    const InputStep_t hop = NetBotStep(bot, 1);
    EXPECT_EQ(hop.actions, std::vector<LocalAction>{LocalAction::Jump});
    // Compares the whole slot byte by byte, so a write to any field by the bot's step is noticed.
    EXPECT_EQ(std::memcmp(&Players[1], &before, sizeof before), 0);
    EXPECT_EQ(RandomState(), random) << "the bot's dice are its own";

    // The player is still marked as on the ground, yet respawning must be the only action: death
    // goes before the hop.
    Players[1].dead = true;
    EXPECT_EQ(NetBotStep(bot, 1).actions, std::vector<LocalAction>{LocalAction::Respawn});
}

TEST_F(NetBotTest, ItsAimIsATurnInMouseCounts)
{
    NetBot_t bot = MakeNetBot(5);
    Players[1].onGround = false;
    bool aimed = false;
    // The bot fires by its own dice, so the test runs until the first shot, 2000 steps at most.
    // The fixed seed makes the run repeatable.
    for (int step = 0; step < 2000 && !aimed; ++step) {
        const InputStep_t input = NetBotStep(bot, 1);
        if (input.tapped & ButtonAttack) {
            aimed = true;
            EXPECT_TRUE(input.dx != 0 || input.dy != 0);
            EXPECT_EQ(input.sensitivity, LowestSensitivity);
        }
    }
    EXPECT_TRUE(aimed) << "the bot fires now and then";
}

}  // namespace

// The matches' runs add the clients' counts of errors above half a unit to hold them all to
// the 99th percentile together: the count must take only those strictly above.
TEST(NetStatsJsonTest, ErrorsAboveHalfAUnitAreCounted)
{
    NetSession_t session;
    // Sorted, these are 0, 0.1, 0.5, 0.5001 and 3. The 99th percentile is at 0.99 * 4 = 3.96, cut
    // down to index 3, so it is 0.5001 and not the largest. Exactly 0.5 is not above the half,
    // which leaves two.
    session.client.stats.drawnErrors = {0.0f, 0.5f, 0.5001f, 0.1f, 3.0f};
    session.client.stats.predictedErrors = {0.2f};
    const std::string json = NetStatsJson(session, 0);
    EXPECT_NE(json.find("\"drawn_error\": {\"count\": 5, \"p50\": 0.5, \"p99\": 0.5001, \"max\": 3, \"over_half\": 2}"),
              std::string::npos) << json;
    // A single value is its own median, 99th percentile and maximum.
    EXPECT_NE(json.find("\"prediction_error\": {\"count\": 1, \"p50\": 0.2, \"p99\": 0.2, \"max\": 0.2, \"over_half\": 0}"),
              std::string::npos) << json;
}
