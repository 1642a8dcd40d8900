// What the net tests share: two ends of a connection joined by modelled links.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/link_model.h"

namespace nettest {

constexpr plat::NetAddress_t ServerAddress = {0x7f000001, 27960};
constexpr plat::NetAddress_t ClientAddress = {0x7f000001, 40001};

// One side of a modelled connection: its end, the link its packets leave by, and what
// it received.
struct Side_t {
    net::Connection_t connection;
    plat::NetAddress_t address;
    std::vector<std::string> delivered;
    int taken = 0;
};

// Both sides send a packet every interval and take what arrived, from start for length.
void ExchangeFor(Side_t& a, net::Link_t& aToB, Side_t& b, net::Link_t& bToA, net::Milliseconds start,
                 net::Milliseconds length, net::Milliseconds interval);

}  // namespace nettest
