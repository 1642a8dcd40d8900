// What the server's tests share: the server's client table on a loopback socket with the
// match started, its console's lines kept, and clients on sockets of their own that run the
// handshake against it on the test's clock.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Zandor_state.h"
#include "Zandor_svcmd.h"
#include "Zandor_svnet.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net_test_support.h"

namespace servertest {

constexpr int PlayedHostFrags = 4;
// A match as a game plays it on the test island, players in all: its person "Host" (with
// PlayedHostFrags) in slot 0, bots "Guard N" in the others.
DemoState_t PlayedMatch(int players);

struct TestClient_t {
    nettest::LoopbackSocket socket;
    net::ClientHandshake_t handshake;
    net::Connection_t connection;  // once accepted
};

class ServerTest : public ::testing::Test {
protected:
    SvNet_t server;
    ServerConsole_t console{server};
    std::vector<std::string> printed;
    std::vector<std::unique_ptr<TestClient_t>> clients;

    void SetUp() override;
    void TearDown() override;
    // A new match on the test island with bots, as the program starts it.
    void StartMatch(int bots);

    // Waits (at most 5 s) for what was sent to the server and lets it take it at now.
    void ServerTakes(net::Milliseconds now);
    // A client on a new socket that says HELLO at now and sends its CONNECT as soon as the
    // CHALLENGE is in; the handshake ends Accepted or Refused, or stays where it got stuck.
    // Between the CHALLENGE and the CONNECT, change may alter the request.
    TestClient_t& Connect(const std::string& name, net::Milliseconds now, const std::string& version = "1.2",
                          void (*change)(net::ClientHandshake_t&) = nullptr, net::Milliseconds connectAt = -1);
    // A client on a new socket that has said nothing yet, and its handshake as Connect runs it.
    TestClient_t& AddClient();
    void Handshake(TestClient_t& client, const std::string& name, net::Milliseconds now,
                   const std::string& version = "1.2", void (*change)(net::ClientHandshake_t&) = nullptr,
                   net::Milliseconds connectAt = -1);
    // The client's packet with message, taken by the server at now.
    void SendFrom(TestClient_t& client, net::Milliseconds now);
    // The packets the client has (at most count, within 5 s), read by its connection; the
    // commands they delivered are appended to commands.
    std::vector<net::PacketVerdict> ClientReads(TestClient_t& client, size_t count,
                                                std::vector<std::string>* commands = nullptr);
    bool PrintedLine(const std::string& line) const;
};

}  // namespace servertest
