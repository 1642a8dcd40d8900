// The dedicated server program with real clients over 127.0.0.1: clients made of the
// client's match core, each on a socket of its own, play the server's match, talk through
// it, and cannot reach its console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "server_process.h"
#include "wire_client.h"

namespace {

using wiretest::RunClientsUntil;
using wiretest::ServerProcess;
using wiretest::WireClient_t;

constexpr double Patience = 20;  // seconds any one thing may take on a starved machine

// Walks forward for a second and a half, turns round in a tenth, and again: up and down
// a short track by its spawn. Respawns when dead.
constexpr uint32_t WalkerCycle = 160;

InputStep_t Walker(const Client_t& client, uint32_t step)
{
    constexpr int32_t TurnCounts = 86;  // 18 degrees a step at sensitivity 7
    InputStep_t input;
    input.sensitivity = 7;
    if (step % WalkerCycle < WalkerCycle - 10)
        input.held = ButtonMoveForward;
    else
        input.dx = TurnCounts;
    if (MayRespawn(ClOwnPlayer(client)))
        input.actions.push_back(LocalAction::Respawn);
    return input;
}

// Stands where it spawned.
InputStep_t Bystander(const Client_t&, uint32_t)
{
    InputStep_t input;
    input.sensitivity = 7;
    return input;
}

bool Holds(const std::vector<std::string>& commands, const std::string& command)
{
    return std::ranges::find(commands, command) != commands.end();
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

class ServerWire : public ::testing::Test {
protected:
    std::unique_ptr<ServerProcess> server;
    plat::NetAddress_t address;
    std::vector<std::unique_ptr<WireClient_t>> clients;

    void SetUp() override
    {
        ASSERT_FALSE(wiretest::ServerProgram().empty()) << "QUORVEL_SERVER names no server program";
        const std::vector<std::string> arguments = {"--port", "0", "--bots", "3", "--seed", "77"};
        server = std::make_unique<ServerProcess>(wiretest::ServerRunner(), wiretest::ServerProgram(), arguments);
        ASSERT_TRUE(server->Running());
        const int port = server->WaitForPort(Patience);
        ASSERT_NE(port, 0) << "the server printed no port";
        address = {plat::LoopbackHost, static_cast<uint16_t>(port)};
    }
    void TearDown() override
    {
        for (const auto& client : clients)
            wiretest::CloseWireClient(*client);
    }

    WireClient_t& Connect(const std::string& name, wiretest::WireInput input)
    {
        clients.push_back(std::make_unique<WireClient_t>());
        WireClient_t& client = *clients.back();
        EXPECT_TRUE(wiretest::StartWireClient(client, name, address, {}, clients.size(), std::move(input)));
        EXPECT_TRUE(RunClientsUntil(All(), Patience, [&] { return client.connected; })) << name << " was not accepted";
        return client;
    }
    std::vector<WireClient_t*> All()
    {
        std::vector<WireClient_t*> all;
        for (const auto& client : clients)
            all.push_back(client.get());
        return all;
    }
    // Runs the clients while the server's console answers a status; its last line.
    std::string Status()
    {
        const size_t before = server->lines.size();
        server->Type("status");
        std::string sum;
        RunClientsUntil(All(), Patience, [&] {
            server->ReadOutput();
            for (size_t l = before; l < server->lines.size(); ++l)
                if (server->lines[l].find(" free; ") != std::string::npos)
                    sum = server->lines[l];
            return !sum.empty();
        });
        return sum;
    }
    std::string StatusLineOf(int slot)
    {
        const std::string prefix = (slot < 10 ? "   " : "  ") + std::to_string(slot) + "  ";
        for (size_t l = server->lines.size(); l-- > 0;)
            if (server->lines[l].starts_with(prefix))
                return server->lines[l];
        return {};
    }
};

TEST_F(ServerWire, ClientsPlayTheMatchSeeEachOtherAndTalk)
{
    WireClient_t& alpha = Connect("Alpha", Walker);
    WireClient_t& beta = Connect("Beta", Bystander);
    ASSERT_TRUE(alpha.connected && beta.connected);
    EXPECT_EQ(alpha.client.slot, 3) << "the bots hold 0 to 2";
    EXPECT_EQ(beta.client.slot, 4);
    const int slot = alpha.client.slot;

    // Alpha's own player as predicted follows its walk, and the server's snapshots agree.
    ASSERT_TRUE(RunClientsUntil(All(), Patience, [&] { return alpha.client.stats.predictedErrors.size() >= 50; }))
        << "Alpha got " << alpha.client.received.size() << " snapshots";
    // A walk starts by undoing the last one's speed: a second well into one.
    const uint32_t from = (alpha.client.step / WalkerCycle + 1) * WalkerCycle + 40;
    ASSERT_TRUE(RunClientsUntil(All(), Patience, [&] { return alpha.client.step >= from + 100; }));
    EXPECT_GT(Distance(alpha.ownPositions[from], alpha.ownPositions[from + 100]), 3.0f) << "a second's walk forward";
    // Against the server's own view of Alpha; an input held up past its step (a starved
    // machine) may leave a few snapshots off.
    std::vector<float> errors = alpha.client.stats.predictedErrors;
    std::ranges::sort(errors);
    EXPECT_LT(errors[errors.size() * 9 / 10], 0.5f) << "the prediction is off at the 90th percentile";
    EXPECT_EQ(alpha.client.stats.checksumMismatches, 0);
    EXPECT_EQ(alpha.client.stats.malformed, 0);

    // Beta sees Alpha walk.
    const DrawnPlayer_t seen = ClDrawnPlayer(beta.client, slot, wiretest::WallTime());
    ASSERT_TRUE(seen.present);
    float farthest = 0;
    const uint32_t watchFrom = beta.client.step;
    RunClientsUntil(All(), Patience, [&] {
        const DrawnPlayer_t now = ClDrawnPlayer(beta.client, slot, wiretest::WallTime());
        farthest = std::max(farthest, Distance({seen.x, seen.y, seen.z}, {now.x, now.y, now.z}));
        return beta.client.step >= watchFrom + 150;
    });
    EXPECT_GT(farthest, 2.0f) << "Beta does not see Alpha move";
    EXPECT_EQ(beta.client.stats.checksumMismatches, 0);

    // What one says reaches the other and the server's console.
    wiretest::SendWireCommand(alpha, "say hello there");
    EXPECT_TRUE(RunClientsUntil(All(), Patience, [&] { return Holds(beta.commands, "chat Alpha: hello there"); }));
    EXPECT_TRUE(Holds(beta.commands, "print Beta joined"));
    EXPECT_TRUE(server->Printed("Alpha: hello there"));

    // A new name is checked as the game's name command checks it, and told to everyone.
    wiretest::SendWireCommand(beta, "name Ranger Two");
    wiretest::SendWireCommand(beta, "name ");
    EXPECT_TRUE(RunClientsUntil(All(), Patience, [&] {
        return Holds(alpha.commands, "print Beta is now Ranger") && Holds(beta.commands, "print NAME [YOUR NAME]");
    }));

    // No command but say and name reaches anything.
    wiretest::SendWireCommand(alpha, "exec foo");
    wiretest::SendWireCommand(alpha, "quit");
    wiretest::SendWireCommand(alpha, "kick 4");
    wiretest::SendWireCommand(alpha, "say done");  // in order after them
    ASSERT_TRUE(RunClientsUntil(All(), Patience, [&] { return Holds(beta.commands, "chat Alpha: done"); }));
    const uint32_t stepBefore = alpha.client.received.back().step;
    EXPECT_EQ(Status(), "2 human(s), 3 bot(s), 11 free; 3 command(s) from clients refused");
    EXPECT_TRUE(RunClientsUntil(All(), Patience, [&] { return alpha.client.received.back().step > stepBefore + 50; }))
        << "the match stopped";
    EXPECT_FALSE(server->Printed("exec foo"));
    EXPECT_FALSE(alpha.ended || beta.ended);
    EXPECT_NE(StatusLineOf(4).find("Ranger"), std::string::npos) << StatusLineOf(4);

    // A kick sends Alpha away with the reason and leaves a bot in its slot.
    server->Type("kick " + std::to_string(slot));
    EXPECT_TRUE(RunClientsUntil(All(), Patience, [&] { return alpha.ended; }));
    EXPECT_EQ(alpha.connection.endReason, "Kicked by the server");
    EXPECT_TRUE(RunClientsUntil(All(), Patience, [&] { return Holds(beta.commands, "print Alpha was kicked"); }));
    EXPECT_EQ(Status(), "1 human(s), 4 bot(s), 11 free; 3 command(s) from clients refused");
    EXPECT_NE(StatusLineOf(slot).find(" bot "), std::string::npos) << StatusLineOf(slot);
    EXPECT_TRUE(RunClientsUntil({&beta}, Patience, [&] {
        const SnapPlayer_t& player = beta.client.received.back().players[static_cast<size_t>(slot)];
        return player.present && player.name != "Alpha";
    })) << "Beta's snapshots still name Alpha";

    EXPECT_EQ(server->Finish(Patience), 0);
    EXPECT_TRUE(server->Printed("us at the 99th percentile"));
    EXPECT_TRUE(server->Printed("us at worst"));
}

}  // namespace
