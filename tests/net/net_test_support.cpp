/*
 * Plays the far end for the net tests, over modelled links and over real sockets. For a handshake,
 * TestServer_t::Answer turns one incoming packet into at most one reply and keeps nothing between
 * calls but its limiter and a count. For an open connection, ExchangeFor steps time by the
 * millisecond, and Take feeds what the links deliver into each side's connection and lists. Time
 * is passed in everywhere except in ReceiveCount, which waits on a real socket against the steady
 * clock.
 */
#include "net_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace nettest {

namespace {

// The link passed in is the one that leads to this side. A packet with any verdict but Taken
// leaves the count and the delivered commands as they were.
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

std::vector<uint8_t> TestServer_t::Answer(const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                                          net::Milliseconds now)
{
    std::vector<uint8_t> reply;
    // Any verdict but Malformed means the packet was a HELLO, and its reply stands, even an empty
    // one. Malformed means it may still be a CONNECT.
    if (net::AnswerHello(Secret, limiter, from, bytes, now, reply) != net::HelloVerdict::Malformed)
        return reply;
    net::ConnectRequest_t request;
    if (net::ReadConnect(Secret, from, bytes, now, request) != net::ConnectVerdict::Good)
        return {};
    if (request.gameVersion != "1.2")
        return net::WriteRefuse("this server runs version 1.2", bytes.size());
    // Counts accepted CONNECTs, not clients: one resent because its ACCEPT was lost counts again.
    ++accepted;
    return net::WriteAccept({0x7a7a7a7a, 5, 1234, 0xfeedf00d, 300, 50, 50});
}

LoopbackSocket::LoopbackSocket()
{
    std::string error;
    // Port 0 lets the system pick a free port, which BoundAddress then reads back. The check is an
    // EXPECT because gtest's ASSERT cannot be used in a constructor.
    EXPECT_TRUE(plat::OpenDatagramSocket({plat::LoopbackHost, 0}, socket, error)) << error;
    address = plat::BoundAddress(socket);
}

LoopbackSocket::~LoopbackSocket()
{
    plat::CloseDatagramSocket(socket);
}

std::vector<plat::Datagram_t> ReceiveCount(const plat::NetSocket_t& socket, size_t count)
{
    std::vector<plat::Datagram_t> received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string error;
    for (auto now = std::chrono::steady_clock::now(); received.size() < count && now < deadline;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // The time left is rounded down, so 0.4 ms becomes 0. The added 1 keeps the last wait from
        // returning at once and spinning.
        if (plat::WaitForDatagram(socket, static_cast<int>(left) + 1)) {
            // The loop condition keeps received shorter than count, so this unsigned subtraction
            // cannot wrap.
            EXPECT_TRUE(plat::DrainDatagrams(socket, received, count - received.size(), error)) << error;
        }
    }
    return received;
}

void ExchangeFor(Side_t& a, net::Link_t& aToB, Side_t& b, net::Link_t& bToA, net::Milliseconds start,
                 net::Milliseconds length, net::Milliseconds interval)
{
    for (net::Milliseconds now = start; now < start + length; ++now) {
        // Both sides take before either sends, so the packets built in this step can reflect what
        // has just arrived.
        Take(a, bToA, now);
        Take(b, aToB, now);
        // With start 100 and interval 20 packets leave at 100, 120, 140 and so on. The interval
        // must not be 0. What is still on a link at the end waits for a later call.
        if ((now - start) % interval != 0)
            continue;
        net::SendOverLink(aToB, now, {a.address, net::BuildPacket(a.connection, {})});
        net::SendOverLink(bToA, now, {b.address, net::BuildPacket(b.connection, {})});
    }
}

}  // namespace nettest
