// A server and its clients in one process on a virtual clock, joined by modelled links:
// the real handshake and connections carry the server's and the clients' own messages,
// as the dedicated server and the game will over sockets.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Zandor_cl.h"
#include "Zandor_sv.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/link_model.h"

namespace netgame {

constexpr uint32_t MatchSeed = 1999;
constexpr char GameVersion[] = "netmatch";

// What a human does at a step, seeing its client as it stands.
using InputSource = std::function<InputStep_t(const Client_t& client, uint32_t step)>;

// The scripted player of the single-player tests, its turns as whole mouse counts: phase
// shifts its timetable so that several of them do not move as one.
InputSource ScriptedPlayer(int phase);
// A player that turns towards the nearest other out of its own blast's reach, fires when
// facing it and hops now and then.
InputSource HuntingPlayer();

struct NetClient_t {
    std::string name;
    plat::NetAddress_t address;
    net::Link_t up, down;  // to the server, from it
    net::ClientHandshake_t handshake;
    net::Connection_t connection;
    bool connected = false;
    Client_t client;
    InputSource input;
    net::Milliseconds nextInput = 0;
    std::map<uint32_t, InputStep_t> gathered;  // every step's input, by step
};

struct NetMatch_t {
    Server_t server;
    net::HelloLimiter_t limiter;
    struct Peer_t {
        int slot;
        net::Connection_t connection;
        std::vector<uint8_t> accept;
    };
    std::map<plat::NetAddress_t, Peer_t> peers;
    std::vector<NetClient_t> clients;
    net::Milliseconds now = 0;
    size_t largestDatagram = 0;
    std::map<uint32_t, uint32_t> checksums;  // the server's, each whole second of steps
    std::map<uint32_t, DemoState_t> states;  // the server's, at the steps asked for
    std::vector<uint32_t> keepStates;
};

// A server of fifteen bots on MatchSeed's island.
void StartMatch(NetMatch_t& match);
// A client that starts its handshake now, over links of these settings (seeded by its index).
NetClient_t& AddClient(NetMatch_t& match, const std::string& name, const net::LinkSettings_t& link, InputSource input);
// Runs the clock on by length, a millisecond at a time.
void RunFor(NetMatch_t& match, net::Milliseconds length);
// What the server does with a datagram from an address (the tests' forged ones too).
void ServerTakes(NetMatch_t& match, const plat::Datagram_t& datagram);

}  // namespace netgame
