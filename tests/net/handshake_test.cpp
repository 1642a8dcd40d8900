// The connectionless handshake: the whole exchange, the packets a server must refuse,
// the sizes of its answers, and the limit on answers to one address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/byte_stream.h"
#include "net/handshake.h"
#include "net/link_model.h"
#include "net_test_support.h"

namespace {

using net::ClientHandshake_t;
using net::ConnectVerdict;
using net::HandshakeStage;
using net::HelloVerdict;
using nettest::ClientAddress;

using nettest::Secret;
using nettest::TestServer_t;

// The packet is taken from the real client code: a handshake started at 0 and asked at 0 has its
// HELLO due at once. The tests below then alter copies of it.
std::vector<uint8_t> Hello()
{
    ClientHandshake_t handshake = net::StartHandshake("1.2", "Ranger", 0);
    return net::HandshakePacketDue(handshake, 0);
}

// A CONNECT as a client sends it with this cookie.
std::vector<uint8_t> Connect(const net::Cookie_t& cookie, const std::string& version = "1.2")
{
    // Setting the stage and cookie by hand skips the CHALLENGE, so a test can send a cookie no
    // server issued. The name stays "Ranger", which the test of bad packets looks for after a good
    // CONNECT.
    ClientHandshake_t handshake = net::StartHandshake(version, "Ranger", 0);
    handshake.stage = HandshakeStage::Connect;
    handshake.request.cookie = cookie;
    return net::HandshakePacketDue(handshake, 0);
}

// Runs a client's handshake against the server over links, for at most 10 s.
ClientHandshake_t Handshake(TestServer_t& server, const std::string& version, const net::LinkSettings_t& link)
{
    // Each direction has its own seed, so the two do not lose the same datagrams, and fixed seeds
    // make every run repeat the same losses.
    net::Link_t up = net::MakeLink(link, 21), down = net::MakeLink(link, 22);
    ClientHandshake_t handshake = net::StartHandshake(version, "Ranger", 0);
    // Time here is a counter stepped by one millisecond, not a clock, so the 10 s cost no real
    // waiting. Within a step the client sends first, then the server answers what has arrived,
    // then the client takes its replies.
    for (net::Milliseconds now = 0; now < 10'000; ++now) {
        const std::vector<uint8_t> packet = net::HandshakePacketDue(handshake, now);
        if (!packet.empty())
            net::SendOverLink(up, now, {ClientAddress, packet});
        for (const plat::Datagram_t& datagram : net::ArrivedBy(up, now)) {
            const std::vector<uint8_t> reply = server.Answer(datagram.from, datagram.bytes, now);
            // The sender's address is not proven when a HELLO comes in. An answer longer than the
            // packet would let a small datagram with a false source address send a larger one to
            // somebody else.
            EXPECT_LE(reply.size(), datagram.bytes.size()) << "an answer larger than its question";
            if (!reply.empty())
                net::SendOverLink(down, now, {nettest::ServerAddress, reply});
        }
        for (const plat::Datagram_t& datagram : net::ArrivedBy(down, now))
            net::TakeHandshakeReply(handshake, datagram.bytes, now);
        // Any other stage is final: accepted, refused or given up. If the time runs out first, the
        // handshake is returned still in Hello or Connect, and the callers' checks of the stage
        // fail.
        if (handshake.stage != HandshakeStage::Hello && handshake.stage != HandshakeStage::Connect)
            break;
    }
    return handshake;
}

TEST(Handshake, AClientIsAcceptedOverALossyLink)
{
    TestServer_t server;
    // The link delays by 100 ms, give or take 20, and loses 30% each way. HELLO, CHALLENGE,
    // CONNECT and ACCEPT must all get through, which without resending would happen in about
    // 0.7^4, or 24%, of tries. Acceptance therefore rests on the client's resends.
    const ClientHandshake_t handshake = Handshake(server, "1.2", {100, 20, 0.3, 0, 0});
    ASSERT_EQ(handshake.stage, HandshakeStage::Accepted);
    // These are the seven values TestServer_t::Answer passes to WriteAccept, read back in the same
    // order. Change them in both places together.
    EXPECT_EQ(handshake.accept.token, 0x7a7a7a7au);
    EXPECT_EQ(handshake.accept.slot, 5);
    EXPECT_EQ(handshake.accept.seed, 1234u);
    EXPECT_EQ(handshake.accept.checksum, 0xfeedf00du);
    EXPECT_EQ(handshake.accept.step, 300u);
    EXPECT_EQ(handshake.accept.snapshotRate, 50);
    EXPECT_EQ(handshake.accept.inputRate, 50);
}

TEST(Handshake, AnotherGameVersionIsRefusedWithTheReason)
{
    TestServer_t server;
    // The server compares versions after it has found the cookie good, so this client goes through
    // HELLO and CHALLENGE before it is refused.
    const ClientHandshake_t handshake = Handshake(server, "1.1", {});
    EXPECT_EQ(handshake.stage, HandshakeStage::Refused);
    // WriteRefuse cuts a reason to the length of the CONNECT it answers. The equality also shows
    // that this reason fits whole.
    EXPECT_EQ(handshake.reason, "this server runs version 1.2");
    EXPECT_EQ(server.accepted, 0);
}

TEST(Handshake, AClientGivesUpWhenNoServerAnswers)
{
    ClientHandshake_t handshake = net::StartHandshake("1.2", "Ranger", 0);
    int sent = 0;
    // That makes 2000 polls, 10 ms apart. A poll with nothing due returns an empty packet and adds
    // 0, so the sum counts the packets really sent.
    for (net::Milliseconds now = 0; now < 20'000; now += 10)
        sent += !net::HandshakePacketDue(handshake, now).empty();
    // The count is exact, so nothing more is sent after giving up. HandshakePacketDue is the one
    // call made on the handshake here, so it is also what moves the stage to GaveUp and sets the
    // reason.
    EXPECT_EQ(sent, net::HandshakeTries);
    EXPECT_EQ(handshake.stage, HandshakeStage::GaveUp);
    EXPECT_EQ(handshake.reason, "no answer from the server");
}

TEST(Handshake, AClientTakesOnlyTheAnswersItWaitsFor)
{
    ClientHandshake_t handshake = net::StartHandshake("1.2", "Ranger", 0);
    const std::vector<uint8_t> accept = net::WriteAccept({1, 2, 3, 4, 5, 6, 7});
    // The ACCEPT is well formed, so it is the stage that refuses it: a client in Hello has sent no
    // CONNECT to be accepted.
    EXPECT_FALSE(net::TakeHandshakeReply(handshake, accept, 0)) << "an ACCEPT before any CHALLENGE";
    EXPECT_FALSE(net::TakeHandshakeReply(handshake, std::span(accept).first(accept.size() - 1), 0));
    // A refused reply must leave the stage alone, or a stray datagram could end a handshake that
    // is still under way.
    EXPECT_EQ(handshake.stage, HandshakeStage::Hello);
}

TEST(Handshake, TheServerRefusesBadHellosAndConnectsAndKeepsNothing)
{
    const net::Milliseconds now = 100'000;
    const std::vector<uint8_t> hello = Hello();
    // The bytes are taken by value, so the original packet stays whole for the other cases. In
    // these packets bytes 1 and 2 lie in the magic and byte 5 holds the protocol version.
    auto changed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const std::vector<uint8_t> helloOfAnotherProtocol = changed(hello, 5, static_cast<uint8_t>(net::ProtocolVersion + 1));
    const net::Cookie_t good = net::MakeCookie(Secret, ClientAddress, now);
    // This cookie is 1 s past its lifetime but has a correct mac for its time, so its age alone
    // must refuse it. The one from 2 s ahead is the same in the other direction and gets the same
    // verdict.
    const net::Cookie_t stale = net::MakeCookie(Secret, ClientAddress, now - net::CookieLifetime - 1000);
    const net::Cookie_t fromTheFuture = net::MakeCookie(Secret, ClientAddress, now + 2000);
    // The time is kept and one bit of the mac is flipped, so the cookie is fresh and must fail on
    // the mac.
    const net::Cookie_t forged = {good.issued, good.mac ^ 1};
    // The host is the same and the port is 40002 instead of 40001, which shows that the mac covers
    // the port as well.
    const net::Cookie_t otherPort = net::MakeCookie(Secret, {ClientAddress.host, 40002}, now);
    const net::Cookie_t otherSecret = net::MakeCookie({}, ClientAddress, now);
    // Everything in this CONNECT is good, cookie included, except one zero byte after its end. A
    // reader that ignored leftover bytes would accept it.
    std::vector<uint8_t> longName = Connect(good);
    longName.push_back(0);

    // Every packet goes to both readers, so each case has two verdicts. A sound packet of one kind
    // is Malformed to the reader of the other, which is what lets a server try one and then the
    // other. The 9 written as another protocol serves as long as ProtocolVersion is not 9.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        HelloVerdict hello;
        ConnectVerdict connect;
    } cases[] = {
        {"empty", {}, HelloVerdict::Malformed, ConnectVerdict::Malformed},
        {"a short HELLO", std::vector<uint8_t>(hello.begin(), hello.end() - 1), HelloVerdict::Malformed,
         ConnectVerdict::Malformed},
        {"a long HELLO", [&] { auto b = hello; b.push_back(0); return b; }(), HelloVerdict::Malformed,
         ConnectVerdict::Malformed},
        {"a HELLO with a bad magic", changed(hello, 1, 'X'), HelloVerdict::Malformed, ConnectVerdict::Malformed},
        {"a HELLO of another protocol", helloOfAnotherProtocol, HelloVerdict::WrongProtocol, ConnectVerdict::Malformed},
        {"a CONNECT with a bad magic", changed(Connect(good), 2, 'X'), HelloVerdict::Malformed,
         ConnectVerdict::BadMagic},
        {"a CONNECT of another protocol", changed(Connect(good), 5, 9), HelloVerdict::Malformed,
         ConnectVerdict::WrongProtocol},
        {"a stale cookie", Connect(stale), HelloVerdict::Malformed, ConnectVerdict::StaleCookie},
        {"a cookie from the future", Connect(fromTheFuture), HelloVerdict::Malformed, ConnectVerdict::StaleCookie},
        {"a forged cookie", Connect(forged), HelloVerdict::Malformed, ConnectVerdict::ForgedCookie},
        {"another port's cookie", Connect(otherPort), HelloVerdict::Malformed, ConnectVerdict::ForgedCookie},
        {"another secret's cookie", Connect(otherSecret), HelloVerdict::Malformed, ConnectVerdict::ForgedCookie},
        {"a CONNECT with bytes after it", longName, HelloVerdict::Malformed, ConnectVerdict::Malformed},
        {"a CONNECT cut short", [&] { auto b = Connect(good); b.pop_back(); return b; }(), HelloVerdict::Malformed,
         ConnectVerdict::Malformed},
        {"a good CONNECT", Connect(good), HelloVerdict::Malformed, ConnectVerdict::Good},
    };
    for (const auto& c : cases) {
        // A fresh limiter for each case keeps earlier HELLOs from counting against later ones.
        net::HelloLimiter_t limiter;
        // The reply starts with a byte in it. For the empty packet the size must then be at most
        // 0, so AnswerHello has to clear what the caller left there.
        std::vector<uint8_t> reply = {1};
        EXPECT_EQ(net::AnswerHello(Secret, limiter, ClientAddress, c.bytes, now, reply), c.hello) << c.what;
        EXPECT_LE(reply.size(), c.bytes.size()) << c.what;
        net::ConnectRequest_t request;
        // The name is a marker: ReadConnect may write to the request when the verdict is Good and
        // must leave it alone otherwise.
        request.name = "untouched";
        EXPECT_EQ(net::ReadConnect(Secret, ClientAddress, c.bytes, now, request), c.connect) << c.what;
        EXPECT_EQ(request.name, c.connect == ConnectVerdict::Good ? "Ranger" : "untouched") << c.what;
    }
}

TEST(Handshake, AFloodOfHellosFromOneAddressGetsAHundredAnswersASecond)
{
    net::HelloLimiter_t limiter;
    const std::vector<uint8_t> hello = Hello();
    const plat::NetAddress_t flooder = {0x7f000002, 5555}, other = {0x7f000003, 5555};
    // Spreads the HELLOs over less than a second from start and counts the challenges. With 10'000
    // of them the last is sent at 9999 * 999 / 10'000 = 998 ms, so a whole flood falls inside one
    // second. The limiter is shared by all calls, so its counts carry over from one to the next.
    auto answers = [&](const plat::NetAddress_t& from, net::Milliseconds start, int hellos) {
        int answered = 0;
        for (int i = 0; i < hellos; ++i) {
            std::vector<uint8_t> reply;
            if (net::AnswerHello(Secret, limiter, from, hello, start + i * 999 / hellos, reply) == HelloVerdict::Challenged)
                ++answered;
        }
        return answered;
    };
    EXPECT_EQ(answers(flooder, 0, 10'000), net::HelloRepliesPerSecond);
    EXPECT_EQ(answers(other, 500, 10), 10) << "another address is answered during the flood";
    // From 1000 ms the flooder has a new second and gets its full share again, though it was cut
    // off in the first.
    EXPECT_EQ(answers(flooder, 1000, 10'000), net::HelloRepliesPerSecond);
    // Many addresses at once: the table stays the same size.
    for (uint32_t host = 0; host < 20'000; ++host)
        answers({0x0a000000 + host, 1}, 2000, 1);
    EXPECT_EQ(limiter.slots.size(), net::HelloLimiter_t::Slots);
}

TEST(Handshake, ARefusalNeverOutgrowsTheQuestion)
{
    const std::string reason(300, 'r');
    // Limits 0 and 1 leave no room for a refusal, so the packet is empty and nothing should be
    // sent. From 2 up there is one, with the 300-character reason cut to fit where it must be, as
    // at 64.
    for (size_t limit : {0u, 1u, 2u, 3u, 64u, 600u}) {
        const std::vector<uint8_t> refuse = net::WriteRefuse(reason, limit);
        EXPECT_LE(refuse.size(), limit);
        EXPECT_EQ(refuse.empty(), limit < 2) << limit;
    }
}

}  // namespace
