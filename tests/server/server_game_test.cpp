// The match behind the server's slots: slots that stay while the table beneath them moves,
// bots that fill and give up slots, and steps that play the match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Zandor_cl.h"
#include "Zandor_plr.h"
#include "Zandor_state.h"
#include "Zandor_svgame.h"
#include "server_fixture.h"

namespace {

class ServerGame : public ::testing::Test {
protected:
    void TearDown() override { StartGame(1, 0); }
};

// Every mark in the table names a player who is still in it.
void ExpectTableHolds(const std::string& when)
{
    for (int p = 0; p < PlayerCount; ++p)
        ASSERT_TRUE(Players[p].lastAttacker >= 0 && Players[p].lastAttacker < PlayerCount) << when << ", player " << p;
    for (int r = 0; r < RocketCount; ++r)
        ASSERT_TRUE(Rockets[r].owner >= 0 && Rockets[r].owner < PlayerCount) << when << ", rocket " << r;
}

TEST_F(ServerGame, APlayersSlotStaysWhileOthersComeAndGo)
{
    StartGame(1999, 0);
    std::string refusal;
    EXPECT_EQ(JoinGame("Alpha", refusal), 0);
    EXPECT_EQ(JoinGame("Beta", refusal), 1);
    EXPECT_EQ(JoinGame("Gamma", refusal), 2);
    LeaveGame(0);
    EXPECT_TRUE(GameSlotStatus(0).bot) << "a bot takes the slot";
    EXPECT_EQ(GameSlotStatus(1).name, "Beta");
    EXPECT_EQ(GameSlotStatus(2).name, "Gamma");
    EXPECT_EQ(PlayerCount, 3);
    LeaveGame(2);
    EXPECT_EQ(PlayerCount, 2) << "a bot not asked for leaves the top of the table";
    EXPECT_EQ(JoinGame("Delta", refusal), 2) << "the next slot";
    EXPECT_EQ(PlayerNames[1], "Beta");
    EXPECT_EQ(PlayerNames[2], "Delta");
}

TEST_F(ServerGame, BotsFillTheSlotsAskedForAndComeBackWhenAPersonLeaves)
{
    StartGame(1999, 15);
    EXPECT_EQ(GameBots(), 15);
    std::string refusal;
    EXPECT_EQ(JoinGame("Alpha", refusal), 15);
    EXPECT_EQ(JoinGame("Beta", refusal), 14);
    EXPECT_EQ(GameBots(), 14);
    LeaveGame(15);
    EXPECT_EQ(GameBots(), 15);
    EXPECT_TRUE(GameSlotStatus(15).bot);
    SetGameBots(3);
    EXPECT_EQ(GameBots(), 14) << "the bots below a person keep their slots";
    EXPECT_FALSE(GameSlotStatus(15).used);
    EXPECT_EQ(GameSlotStatus(14).name, "Beta");
    LeaveGame(14);
    EXPECT_EQ(GameBots(), 3) << "with the person gone, the bots above three leave";
    SetGameBots(99);
    EXPECT_EQ(GameBotsWanted(), 15);
}

// People take bots' places and leave again, and a bot low in the table leaves, in the
// middle of a fight with rockets in the air: the match plays on, every rocket and every
// credit still naming a player in the table.
TEST_F(ServerGame, StepsPlayTheMatchWhilePlayersComeAndGo)
{
    StartGame(1999, 15);
    const uint32_t start = SimulationChecksum();
    std::string refusal;
    int person = -1, rocketsAtChanges = 0;
    for (int step = 0; step < 3000; ++step) {
        RunGameStep();
        if (step % 250 == 100 || step % 250 == 200 || step == 1234)
            rocketsAtChanges += RocketCount;
        if (step % 250 == 100)
            person = JoinGame(std::string("P").append(std::to_string(step)), refusal);
        if (step % 250 == 200)
            LeaveGame(person);
        if (step == 1234)
            LeaveGame(3);
        ExpectTableHolds("step " + std::to_string(step));
    }
    EXPECT_EQ(GameStep(), 3000u);
    EXPECT_NE(SimulationChecksum(), start);
    EXPECT_GT(rocketsAtChanges, 0) << "no rocket flew while the table changed";
    EXPECT_EQ(GameBots(), 14);
    int frags = 0;
    for (int slot = 0; slot < ServerSlots; ++slot)
        frags += std::abs(GameSlotStatus(slot).frags);
    EXPECT_GT(frags, 0) << "nobody scored in 30 s";
}

// Bots leaving from above a person mid-fight take their rockets with them: the next
// snapshot names no rocket of a player gone.
TEST_F(ServerGame, BotsLeavingTakeTheirRocketsOutOfTheSnapshots)
{
    StartGame(1999, 3);
    std::string refusal;
    const int person = JoinGame("Alpha", refusal);
    ASSERT_EQ(person, 3);
    SetGameBots(15);
    int rocketsAbove = 0;
    for (int step = 0; step < 3000 && rocketsAbove == 0; ++step) {
        RunGameStep();
        rocketsAbove = static_cast<int>(std::count_if(Rockets, Rockets + RocketCount,
                                                      [](const Rocket& rocket) { return rocket.owner > 3; }));
    }
    ASSERT_GT(rocketsAbove, 0) << "no bot above the person fired";
    SetGameBots(3);
    ASSERT_EQ(PlayerCount, 4);
    Client_t client;
    const net::Accept_t accept = {1, static_cast<uint8_t>(person), GameSeed(), GameIslandChecksum(), GameStep(), 50, 100};
    ASSERT_TRUE(ClStart(client, accept, 0));
    for (const std::vector<uint8_t>& message : GameMessagesFor(person))
        ClTakeMessage(client, message, 0);
    ASSERT_EQ(client.received.size(), 1u);
    for (const SnapRocket_t& rocket : client.received.back().rockets)
        EXPECT_LT(rocket.owner, 4) << "rocket " << rocket.serial;
    EXPECT_FALSE(client.received.back().players[4].present);
}

// A match a game has played goes on as the server's: the same state from step 0, its bots
// the bots asked for, its person's slot kept, and a bot's slot taken back by the bot that
// held it, name and all.
TEST_F(ServerGame, AContinuedMatchGoesOnFromItsStateWithEveryoneInTheirSlots)
{
    const DemoState_t played = servertest::PlayedMatch(ServerSlots);
    std::string bytes;
    EncodeState(played, bytes);
    ContinueGame(1999, played);
    EXPECT_EQ(GameChecksum(), Crc32(bytes)) << "the match as the game left it";
    EXPECT_EQ(GameSeed(), 1999u);
    EXPECT_EQ(GameIslandChecksum(), WorldChecksum());
    EXPECT_EQ(GameBotsWanted(), 15);
    EXPECT_EQ(GamePeople(), 1);
    const GameSlot_t host = GameSlotStatus(0);
    EXPECT_FALSE(host.bot);
    EXPECT_EQ(host.name, "Host");
    EXPECT_EQ(host.frags, servertest::PlayedHostFrags);

    std::string refusal;
    EXPECT_EQ(JoinGame("Guest", refusal), 15) << "the highest bot's slot, the host's kept";
    LeaveGame(15);
    EXPECT_EQ(GameSlotStatus(15).name, "Guard 15");
    SetGameBots(3);
    EXPECT_EQ(PlayerCount, 4);
    SetGameBots(5);
    EXPECT_EQ(GameSlotStatus(5).name, "Guard 5");
    EXPECT_FALSE(GameSlotStatus(0).bot) << "bots leave and come above the host";
    RunGameStep();
    EXPECT_EQ(GameStep(), 1u);
}

}  // namespace
