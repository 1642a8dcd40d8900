// The modelled link: its delays, losses, reordering and cuts, the same from the same seed.
#include <gtest/gtest.h>

#include <vector>

#include "net/link_model.h"

namespace {

// Sends one numbered datagram a millisecond for `count` ms and records when each arrived.
std::vector<net::Milliseconds> ArrivalTimes(net::Link_t& link, int count)
{
    // -1 stays for a datagram that never arrives, and the tests read it as lost.
    std::vector<net::Milliseconds> arrived(count, -1);
    // The 2000 ms after the last send let the link run empty. A delay longer than that would look
    // like a loss.
    for (net::Milliseconds now = 0; now < count + 2000; ++now) {
        if (now < count)
            net::SendOverLink(link, now, {{1, 1}, {static_cast<uint8_t>(now), static_cast<uint8_t>(now >> 8)}});
        // The number travels low byte first. Datagram 4999 is sent as 0x87, 0x13 and read as 0x87
        // | 0x13 << 8, where the shift binds before the or.
        for (const plat::Datagram_t& datagram : net::ArrivedBy(link, now))
            arrived[datagram.bytes[0] | datagram.bytes[1] << 8] = now;
    }
    return arrived;
}

TEST(LinkModel, DelaysEachDatagramByDelayPlusOrMinusJitter)
{
    net::Link_t link = net::MakeLink({100, 20, 0, 0, 0}, 1);
    const std::vector<net::Milliseconds> arrived = ArrivalTimes(link, 2000);
    // Both start on the wrong side of the 80 to 120 ms expected, so the first datagram replaces
    // them.
    net::Milliseconds least = 1000, most = 0;
    for (int sent = 0; sent < 2000; ++sent) {
        ASSERT_GE(arrived[sent], 0) << "nothing is lost at loss 0";
        least = std::min(least, arrived[sent] - sent);
        most = std::max(most, arrived[sent] - sent);
    }
    EXPECT_GE(least, 80);
    EXPECT_LE(most, 120);
    EXPECT_LT(least, 85) << "the jitter spreads over its whole range";
    EXPECT_GT(most, 115);
}

TEST(LinkModel, LosesAndReordersAboutTheSharesSetAndTheSameFromTheSameSeed)
{
    net::Link_t link = net::MakeLink({50, 0, 0.2, 0.1, 30}, 7), again = net::MakeLink({50, 0, 0.2, 0.1, 30}, 7);
    const std::vector<net::Milliseconds> arrived = ArrivalTimes(link, 5000);
    EXPECT_EQ(ArrivalTimes(again, 5000), arrived);
    int lost = 0, overtaken = 0;
    for (int sent = 0; sent < 5000; ++sent) {
        lost += arrived[sent] < 0;
        overtaken += arrived[sent] >= 0 && sent + 1 < 5000 && arrived[sent + 1] >= 0 && arrived[sent + 1] < arrived[sent];
    }
    // A fifth of 5000 is 1000. With independent losses the standard deviation is about 28, so 150
    // leaves wide room.
    EXPECT_NEAR(lost, 1000, 150);
    EXPECT_EQ(link.lost, static_cast<uint64_t>(lost));
    // A tenth are held back 30 ms. One counts if it and its successor both arrive and the
    // successor is not held: about 5000 * 0.1 * 0.8 * 0.8 * 0.9 = 288.
    EXPECT_GT(overtaken, 200);
}

TEST(LinkModel, ACutLosesWhatIsSentOrArrivesDuringIt)
{
    net::Link_t link = net::MakeLink({100, 0, 0, 0, 0}, 1);
    net::CutLink(link, 1000, 3000);
    const std::vector<net::Milliseconds> arrived = ArrivalTimes(link, 5000);
    for (int sent = 0; sent < 5000; ++sent) {
        // The cut runs from 1000 for 3000 ms. What is sent at 900 arrives at 1000 and is lost,
        // while 899 gets through. What is sent at 3999 would arrive after the cut but was sent
        // during it, and 4000 is the first to pass again.
        const bool lost = sent >= 900 && sent < 4000;
        EXPECT_EQ(arrived[sent] < 0, lost) << "sent at " << sent;
    }
}

}  // namespace
