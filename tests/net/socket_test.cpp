// The platform's datagram sockets on the loopback address, and its random source.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "net.h"
#include "net_test_support.h"
#include "random.h"

namespace {

using nettest::LoopbackSocket;
using nettest::ReceiveCount;
using plat::Datagram_t;
using plat::NetAddress_t;
using plat::NetSocket_t;

// Stores number low byte first in the first two bytes and fills the rest with the low byte of
// three times number, so a lost, repeated or reordered datagram shows up as a mismatch. Number 299
// gives 0x2B, 0x01 and then 129s (897 - 3 * 256). The size must be at least 2, because both number
// bytes are written unchecked.
std::vector<uint8_t> Numbered(int number, size_t size)
{
    std::vector<uint8_t> bytes(size, static_cast<uint8_t>(number * 3));
    bytes[0] = static_cast<uint8_t>(number);
    bytes[1] = static_cast<uint8_t>(number >> 8);
    return bytes;
}

TEST(Sockets, ADatagramArrivesWithItsSendersAddress)
{
    LoopbackSocket a, b;
    ASSERT_EQ(a.address.host, plat::LoopbackHost);
    ASSERT_NE(a.address.port, 0);
    Datagram_t datagram;
    std::string error;
    EXPECT_EQ(plat::ReceiveDatagram(b.socket, datagram, error), plat::ReceiveResult::Empty) << "nothing sent yet";

    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(plat::SendDatagram(a.socket, b.address, hello));
    const std::vector<Datagram_t> received = ReceiveCount(b.socket, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, hello);
    EXPECT_EQ(received[0].from, a.address);
    EXPECT_GT(plat::ReceiveBufferBytes(b.socket), 0);
}

TEST(Sockets, ABurstIsDrainedWholeInOrder)
{
    LoopbackSocket a, b;
    // More than 256 datagrams, so the number's high byte counts: 0 and 256 both have 0 as first
    // byte and as fill, and only bytes[1] tells them apart.
    constexpr int Burst = 300;
    for (int i = 0; i < Burst; ++i)
        ASSERT_TRUE(plat::SendDatagram(a.socket, b.address, Numbered(i, 200))) << i;
    const std::vector<Datagram_t> received = ReceiveCount(b.socket, Burst);
    ASSERT_EQ(received.size(), size_t{Burst});
    for (int i = 0; i < Burst; ++i)
        EXPECT_EQ(received[i].bytes, Numbered(i, 200)) << i;
    std::vector<Datagram_t> more;
    std::string error;
    // Finding nothing is a success with an empty list, not an error. It also shows that the burst
    // left no extra datagram behind.
    EXPECT_TRUE(plat::DrainDatagrams(b.socket, more, 10, error));
    EXPECT_TRUE(more.empty());
}

// The step loop sleeps in it between steps: it returns at once for a datagram already
// waiting, at the datagram for one that comes later, and after its time when none comes.
TEST(Sockets, WaitingEndsWithADatagramOrAfterItsTime)
{
    using Clock = std::chrono::steady_clock;
    LoopbackSocket a, b;
    const auto before = Clock::now();
    EXPECT_FALSE(plat::WaitForDatagram(b.socket, 30));
    // The bound is 5 ms below the 30 asked for, so a timer that wakes slightly early still passes.
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(25)) << "returned before its time";
    EXPECT_FALSE(plat::WaitForDatagram(b.socket, 0));

    ASSERT_TRUE(plat::SendDatagram(a.socket, b.address, Numbered(1, 10)));
    EXPECT_TRUE(plat::WaitForDatagram(b.socket, 5000));
    EXPECT_TRUE(plat::WaitForDatagram(b.socket, 0)) << "still waiting until taken";
    EXPECT_EQ(ReceiveCount(b.socket, 1).size(), 1u);
    // Waiting takes nothing from the socket, so it is ReceiveCount's taking of the only datagram
    // that turns this zero wait back to false.
    EXPECT_FALSE(plat::WaitForDatagram(b.socket, 0));

    NetSocket_t closed;
    EXPECT_FALSE(plat::WaitForDatagram(closed, 10));
}

#ifndef _WIN32
// Linux grants at most net.core.rmem_max (and reports twice what it granted).
TEST(Sockets, ASocketAsksForALargeReceiveBuffer)
{
    long allowed = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> allowed;
    // If the file cannot be read, allowed keeps its 0 and the test stops here, instead of
    // comparing with a bound that any buffer meets.
    ASSERT_GT(allowed, 0);
    LoopbackSocket a;
    // The smaller of the two is the bound, since a system limit below the wanted size is no
    // failure of the socket's. The explicit long gives std::min one type for both arguments.
    EXPECT_GE(plat::ReceiveBufferBytes(a.socket), std::min<long>(plat::WantedReceiveBufferBytes, allowed));
}
#endif

// On Windows the refusal of an earlier datagram can make the next receive on the sending socket
// fail with a connection reset, though that socket is still good. Here a must get c's datagram all
// the same.
TEST(Sockets, ADatagramToAClosedPortDoesNotBreakTheNextReceive)
{
    LoopbackSocket a, c;
    NetAddress_t closed;
    {
        // The scope ends gone's life before anything is sent, while its address is kept as the
        // target.
        LoopbackSocket gone;
        closed = gone.address;
    }
    ASSERT_TRUE(plat::SendDatagram(a.socket, closed, Numbered(1, 20)));
    // Give the refusal time to come back before a's next receive.
    ASSERT_TRUE(plat::SendDatagram(a.socket, c.address, Numbered(2, 20)));
    ASSERT_EQ(ReceiveCount(c.socket, 1).size(), 1u);
    ASSERT_TRUE(plat::SendDatagram(c.socket, a.address, Numbered(3, 20)));
    const std::vector<Datagram_t> received = ReceiveCount(a.socket, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, Numbered(3, 20));
}

TEST(Sockets, ADatagramTooLongToTakeIsSkipped)
{
    LoopbackSocket a, b;
    // One byte over the limit, then exactly at it: the receiver has to pass over the first and
    // still deliver the second whole, which the number 2 in the payload proves.
    ASSERT_TRUE(plat::SendDatagram(a.socket, b.address, Numbered(1, plat::MaxDatagramBytes + 1)));
    ASSERT_TRUE(plat::SendDatagram(a.socket, b.address, Numbered(2, plat::MaxDatagramBytes)));
    const std::vector<Datagram_t> received = ReceiveCount(b.socket, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, Numbered(2, plat::MaxDatagramBytes));
}

TEST(Sockets, ABoundPortCannotBeBoundTwice)
{
    LoopbackSocket a;
    NetSocket_t second;
    std::string error;
    EXPECT_FALSE(plat::OpenDatagramSocket(a.address, second, error));
    EXPECT_NE(error.find("cannot bind " + plat::AddressText(a.address)), std::string::npos) << error;
    // A failed open must not leave a handle behind; -1 stands for none.
    EXPECT_EQ(second.handle, -1);
}

TEST(Addresses, HostAndPortAreReadOrRefusedWithTheReason)
{
    const struct {
        const char* text;
        bool good;
        const char* address;  // or the start of the reason
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1:27960"},
        {"127.0.0.1:5000", true, "127.0.0.1:5000"},
        {"localhost:65535", true, "127.0.0.1:65535"},
        {"10.1.2.3:1", true, "10.1.2.3:1"},
        {"", false, "no host"},
        {":5000", false, "no host"},
        {"127.0.0.1:", false, "bad port \"\""},
        {"127.0.0.1:0", false, "bad port \"0\""},
        {"127.0.0.1:65536", false, "bad port \"65536\""},
        {"127.0.0.1:99999999999", false, "bad port"},
        {"127.0.0.1:12ab", false, "bad port \"12ab\""},
        {"127.0.0.1:-1", false, "bad port"},
    };
    for (const auto& c : cases) {
        // Starts from a value that no good case expects, so a resolve that reports success without
        // writing the address fails. A text without a colon takes the port 27960, but a colon with
        // nothing after it is refused, not given that default.
        NetAddress_t address = {1, 1};
        std::string error;
        EXPECT_EQ(plat::ResolveAddress(c.text, 27960, address, error), c.good) << c.text;
        if (c.good)
            EXPECT_EQ(plat::AddressText(address), c.address) << c.text;
        else
            EXPECT_EQ(error.rfind(c.address, 0), 0u) << c.text << ": " << error;
    }
}

TEST(SecretRandom, GivesBytesThatDifferEachTime)
{
    std::array<uint8_t, 32> first{}, second{};
    ASSERT_TRUE(plat::SecretRandomBytes(first));
    ASSERT_TRUE(plat::SecretRandomBytes(second));
    EXPECT_NE(first, second);
    // The array started as zeros, so this catches a call that returns true without filling it.
    // Random bytes would fail either comparison by chance once in 2^256.
    EXPECT_NE(first, decltype(first){});
}

}  // namespace
