#include "net_test_support.h"

namespace nettest {

namespace {

void Take(Side_t& side, net::Link_t& in, net::Milliseconds now)
{
    for (const plat::Datagram_t& datagram : net::ArrivedBy(in, now)) {
        net::Arrival_t arrival;
        if (net::ReceivePacket(side.connection, datagram.bytes, now, arrival) == net::PacketVerdict::Taken) {
            ++side.taken;
            side.delivered.insert(side.delivered.end(), arrival.commands.begin(), arrival.commands.end());
        }
    }
}

}  // namespace

void ExchangeFor(Side_t& a, net::Link_t& aToB, Side_t& b, net::Link_t& bToA, net::Milliseconds start,
                 net::Milliseconds length, net::Milliseconds interval)
{
    for (net::Milliseconds now = start; now < start + length; ++now) {
        Take(a, bToA, now);
        Take(b, aToB, now);
        if ((now - start) % interval != 0)
            continue;
        net::SendOverLink(aToB, now, {a.address, net::BuildPacket(a.connection, {})});
        net::SendOverLink(bToA, now, {b.address, net::BuildPacket(b.connection, {})});
    }
}

}  // namespace nettest
