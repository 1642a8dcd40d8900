// What the net tests share: two ends of a connection joined by modelled links.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/handshake.h"
#include "net/link_model.h"

namespace nettest {

constexpr plat::NetAddress_t ServerAddress = {0x7f000001, 27960};
constexpr plat::NetAddress_t ClientAddress = {0x7f000001, 40001};

constexpr net::SipKey_t Secret = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

// A server that answers as the net layer lets it, game version "1.2": the tests' stand-in
// for the real one.
struct TestServer_t {
    net::HelloLimiter_t limiter;
    int accepted = 0;
    // The answer to a HELLO or a CONNECT from `from`; empty for anything else.
    std::vector<uint8_t> Answer(const plat::NetAddress_t& from, std::span<const uint8_t> bytes, net::Milliseconds now);
};

// One side of a modelled connection: its end, the link its packets leave by, and what
// it received.
struct Side_t {
    net::Connection_t connection;
    plat::NetAddress_t address;
    std::vector<std::string> delivered;
    int taken = 0;
};

// A socket on 127.0.0.1 at a free port, closed when the test ends.
struct LoopbackSocket {
    plat::NetSocket_t socket;
    plat::NetAddress_t address;
    LoopbackSocket();
    ~LoopbackSocket();
};

// Drains the socket until count datagrams are in, or 5 s have passed.
std::vector<plat::Datagram_t> ReceiveCount(const plat::NetSocket_t& socket, size_t count);

// Both sides send a packet every interval and take what arrived, from start for length.
void ExchangeFor(Side_t& a, net::Link_t& aToB, Side_t& b, net::Link_t& bToA, net::Milliseconds start,
                 net::Milliseconds length, net::Milliseconds interval);

}  // namespace nettest
