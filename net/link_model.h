// A modelled network link, one way, on a virtual clock: each datagram is delayed by
// delay ± jitter, lost at the loss rate, sometimes held back past later ones, and lost
// while the link is cut. Seeded, so that a test sees the same link every run.
#pragma once
#include <cstdint>
#include <vector>

#include "net.h"
#include "net/protocol.h"

namespace net {

struct LinkSettings_t {
    Milliseconds delay = 0;
    Milliseconds jitter = 0;     // uniform, either side of delay
    double loss = 0;             // the share of datagrams lost, 0 .. 1
    double reorder = 0;          // the share held back by reorderHold on top
    Milliseconds reorderHold = 0;
};

struct Link_t {
    struct InFlight_t {
        Milliseconds arrives;
        uint64_t order;  // among datagrams arriving at the same time, the first sent first
        plat::Datagram_t datagram;
    };
    LinkSettings_t settings;
    uint64_t random = 0;
    uint64_t sent = 0, lost = 0, delivered = 0;
    Milliseconds cutFrom = 0, cutUntil = 0;
    std::vector<InFlight_t> inFlight;  // a heap, the earliest arrival on top
};

Link_t MakeLink(const LinkSettings_t& settings, uint64_t seed);
// Puts a datagram on the link at time now.
void SendOverLink(Link_t& link, Milliseconds now, plat::Datagram_t datagram);
// Cuts the link from `from` for `length`: what is sent or would arrive then is lost.
void CutLink(Link_t& link, Milliseconds from, Milliseconds length);
// The datagrams that have arrived by now, in order of arrival.
std::vector<plat::Datagram_t> ArrivedBy(Link_t& link, Milliseconds now);

}  // namespace net
