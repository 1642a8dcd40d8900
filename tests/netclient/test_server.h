// A server for the client's tests: the dedicated server's own client table on a loopback
// socket, over its one match of three bots, run round by round on the clock the test gives,
// beside its clients. Servers open at the same time are fronts of that one match: each
// answers searches with its own name and holds its own clients.
#pragma once
#include <string>
#include <vector>

#include "Zandor_svnet.h"

struct TestServer_t {
    SvNet_t net;
    plat::NetAddress_t address;
    bool silent = false;  // takes and answers nothing, as a server gone away
    std::vector<std::string> printed;  // its console's lines, in order
};

// A loopback socket of a free port; the first server open starts the match anew: three
// bots on the scripted match's island.
bool StartTestServer(TestServer_t& server, std::string& error);
void StopTestServer(TestServer_t& server);
// Every datagram waiting, then the match's steps due at now, each followed by the snapshots
// of every open server but the silent ones.
void ServeRound(TestServer_t& server, net::Milliseconds now);
// "127.0.0.1:PORT".
std::string TestServerTarget(const TestServer_t& server);
// People join the match beside the clients until it is full: their slots, for LeaveGame.
std::vector<int> FillTestMatch();
