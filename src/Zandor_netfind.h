// Finding a game on the local network from a socket of its own: the query goes to every
// place asked (by default the broadcast on the game's port, and this machine), and what
// answers is taken round by round over the search's second, so that nobody waits for it.
// Only a place that was asked may answer, and only within the bounds of an answer.
#pragma once
#include <string>
#include <vector>

#include "net.h"
#include "net/server_query.h"

struct LanSearch_t {
    net::ServerSearch_t search;
    plat::NetSocket_t socket;
    std::vector<plat::NetAddress_t> asked;
    bool running = false;
};

// The broadcast on the port, then 127.0.0.1 on it: a server on this machine answers even
// where the system keeps its own broadcasts from it.
std::vector<plat::NetAddress_t> LanQueryPlaces(uint16_t port);
// Whether from may answer a query sent to asked: the place itself, or any host on the
// port of a broadcast.
bool AnswerWasAsked(const std::vector<plat::NetAddress_t>& asked, const plat::NetAddress_t& from);

// Opens the search's socket and sends the query to every place; a search still running is
// dropped. False, with the reason, when the system gives no random bytes for the query's
// number, the socket cannot be opened or nothing could be sent.
bool StartLanSearch(LanSearch_t& lan, const std::vector<plat::NetAddress_t>& places, net::Milliseconds now,
                    std::string& error);
// Takes the answers waiting. True in the round the search's time ran out: it has closed
// its socket and its list is final.
bool LanSearchRound(LanSearch_t& lan, net::Milliseconds now);
void StopLanSearch(LanSearch_t& lan);
