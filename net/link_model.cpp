// Its own generator (SplitMix64), not the standard library's distributions, which differ
// between libraries: the Linux and the Windows builds see the same link from one seed.
#include "net/link_model.h"

#include <algorithm>

namespace net {

namespace {

uint64_t NextRandom(uint64_t& state)
{
    uint64_t z = state += 0x9e3779b97f4a7c15ull;
    z = (z ^ z >> 30) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ z >> 27) * 0x94d049bb133111ebull;
    return z ^ z >> 31;
}

// Uniform in [0, 1).
double Uniform(uint64_t& state)
{
    return static_cast<double>(NextRandom(state) >> 11) * 0x1.0p-53;
}

bool Later(const Link_t::InFlight_t& a, const Link_t::InFlight_t& b)
{
    return a.arrives != b.arrives ? a.arrives > b.arrives : a.order > b.order;
}

bool IsCut(const Link_t& link, Milliseconds at)
{
    return at >= link.cutFrom && at < link.cutUntil;
}

}  // namespace

Link_t MakeLink(const LinkSettings_t& settings, uint64_t seed)
{
    Link_t link;
    link.settings = settings;
    link.random = seed;
    return link;
}

void SendOverLink(Link_t& link, Milliseconds now, plat::Datagram_t datagram)
{
    const uint64_t order = link.sent++;
    const LinkSettings_t& s = link.settings;
    // Every draw is made whatever the outcome, so that one setting does not shift the others' dice.
    const double lossDraw = Uniform(link.random), reorderDraw = Uniform(link.random);
    const double jitterDraw = Uniform(link.random) * 2 - 1;
    const Milliseconds arrives = now + std::max<Milliseconds>(0, s.delay + static_cast<Milliseconds>(jitterDraw * s.jitter)) +
                                 (reorderDraw < s.reorder ? s.reorderHold : 0);
    if (lossDraw < s.loss || IsCut(link, now)) {
        ++link.lost;
        return;
    }
    link.inFlight.push_back({arrives, order, std::move(datagram)});
    std::push_heap(link.inFlight.begin(), link.inFlight.end(), Later);
}

void CutLink(Link_t& link, Milliseconds from, Milliseconds length)
{
    link.cutFrom = from;
    link.cutUntil = from + length;
}

std::vector<plat::Datagram_t> ArrivedBy(Link_t& link, Milliseconds now)
{
    std::vector<plat::Datagram_t> arrived;
    while (!link.inFlight.empty() && link.inFlight.front().arrives <= now) {
        std::pop_heap(link.inFlight.begin(), link.inFlight.end(), Later);
        Link_t::InFlight_t flight = std::move(link.inFlight.back());
        link.inFlight.pop_back();
        if (IsCut(link, flight.arrives)) {
            ++link.lost;
            continue;
        }
        ++link.delivered;
        arrived.push_back(std::move(flight.datagram));
    }
    return arrived;
}

}  // namespace net
