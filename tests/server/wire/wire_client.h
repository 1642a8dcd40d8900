// A client of the real server over a loopback socket of its own: the handshake, the
// connection and the client's match core (Zandor_cl), driven in real time as the game's
// session drives them, with a modelled link (delay, jitter, loss) on its own send and
// receive paths.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Zandor_cl.h"
#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/link_model.h"

namespace wiretest {

// What the player does at a step, seeing its client as it stands.
using WireInput = std::function<InputStep_t(const Client_t& client, uint32_t step)>;

struct WireClient_t {
    std::string name;
    plat::NetSocket_t socket;
    plat::NetAddress_t server;
    net::Link_t up, down;  // modelled on the way out and the way in
    net::ClientHandshake_t handshake;
    net::Connection_t connection;
    bool connected = false, ended = false;
    Client_t client;
    WireInput input;
    net::Milliseconds nextInput = 0;
    std::vector<std::string> commands;  // every reliable command the server sent
    std::map<uint32_t, std::array<float, 3>> ownPositions;  // predicted, by step
};

// The milliseconds of the steady clock the clients and the test share.
net::Milliseconds WallTime();

// Opens the client's socket on 127.0.0.1 and starts its handshake with the server.
bool StartWireClient(WireClient_t& wire, const std::string& name, const plat::NetAddress_t& server,
                     const net::LinkSettings_t& link, uint64_t seed, WireInput input);
void CloseWireClient(WireClient_t& wire);
// One round at now: what arrived, the steps due, the inputs when their time has come.
void RunWireClient(WireClient_t& wire, net::Milliseconds now);
// A reliable command to the server.
void SendWireCommand(WireClient_t& wire, const std::string& command);
// Runs the clients in rounds until done() holds or seconds pass; whether it held.
bool RunClientsUntil(std::vector<WireClient_t*> clients, double seconds, const std::function<bool()>& done);

}  // namespace wiretest
