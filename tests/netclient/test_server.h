// A server for the client's tests: the server's match core behind a loopback socket, with
// just enough of a socket loop to answer a search and the handshake, relay chat lines (and
// keep the other commands), tell joins and leaves, and send snapshots at the match's rate.
// The test runs it round by round on the clock it gives, beside its clients.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Zandor_sv.h"
#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/server_query.h"

struct TestServer_t {
    Server_t core;
    plat::NetSocket_t socket;
    plat::NetAddress_t address;
    net::SipKey_t secret{};
    net::HelloLimiter_t limiter;
    std::string wantedVersion;  // a CONNECT naming another is refused
    bool silent = false;        // takes and answers nothing, as a server gone away
    std::string name = "Test server";  // what it answers a search with
    struct Peer_t {
        int slot = -1;
        std::string name;
        net::Connection_t connection;
        std::vector<uint8_t> accept;
    };
    std::map<plat::NetAddress_t, Peer_t> peers;
    std::vector<std::string> otherCommands;  // the reliable commands besides say, as they came
    bool started = false;  // its steps run from its first round's time
    net::Milliseconds nextStep = 0;
    uint32_t nextToken = 0x5eed0001;
};

// Three bots on the scripted match's island, on a loopback socket of a free port.
bool StartTestServer(TestServer_t& server, std::string& error);
void StopTestServer(TestServer_t& server);
// Every datagram waiting, then the steps due at now with their snapshots.
void ServeRound(TestServer_t& server, net::Milliseconds now);
// "127.0.0.1:PORT".
std::string TestServerTarget(const TestServer_t& server);
