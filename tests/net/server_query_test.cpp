// Finding a game on the local network: the QUERY and its INFO, what each side refuses,
// and a search over loopback sockets, which need no broadcast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net.h"
#include "net/server_query.h"
#include "net_test_support.h"

namespace {

using net::QueryVerdict;
using net::ServerInfo_t;
using net::ServerSearch_t;

constexpr plat::NetAddress_t Server = {0x0a4d0001, 27960};
constexpr plat::NetAddress_t OtherServer = {0x0a4d0002, 27960};

// The limiter is new on each call, so the limit never plays a part here. If the query is refused,
// the test fails and the reply comes back empty.
std::vector<uint8_t> Answer(const std::vector<uint8_t>& query, const ServerInfo_t& info)
{
    net::HelloLimiter_t limiter;
    std::vector<uint8_t> reply;
    EXPECT_EQ(net::AnswerQuery(limiter, nettest::ClientAddress, query, info, 0, reply), QueryVerdict::Answered);
    return reply;
}

// The packet is a copy, so the caller's stays whole, and at() throws on a bad index instead of
// writing outside the packet.
std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    bytes.at(at) = value;
    return bytes;
}

TEST(ServerQuery, WhatTheServerSaysComesBackAndIsNeverLongerThanTheQuery)
{
    // The last case is the largest answer, a name of full length with three-digit counts. It is
    // the one that would outgrow the query if QueryBytes were too small.
    const ServerInfo_t cases[] = {
        {"", 0, 0, 0},
        {"Lava Pit", 3, 5, 8},
        {std::string(net::MaxServerNameBytes, 'n'), 255, 255, 255},
    };
    for (const ServerInfo_t& info : cases) {
        // The search starts at 1000 and the answer is taken at 1012, which gives the ping of 12
        // checked below. The ping is measured from the start of the search, not from a time in the
        // packet.
        ServerSearch_t search = net::StartSearch(0x5eed, 1000);
        const std::vector<uint8_t> query = net::WriteQuery(search);
        ASSERT_EQ(query.size(), net::QueryBytes);
        const std::vector<uint8_t> reply = Answer(query, info);
        EXPECT_LE(reply.size(), query.size()) << info.name;
        ASSERT_TRUE(net::TakeQueryAnswer(search, Server, reply, 1012)) << info.name;
        ASSERT_EQ(search.found.size(), 1u);
        EXPECT_EQ(search.found[0].info, info);
        EXPECT_EQ(search.found[0].address, Server);
        EXPECT_EQ(search.found[0].ping, 12);
    }
}

TEST(ServerQuery, ALongNameIsCutToFit)
{
    ServerSearch_t search = net::StartSearch(7, 0);
    const ServerInfo_t info = {std::string(200, 'x'), 1, 2, 3};
    ASSERT_TRUE(net::TakeQueryAnswer(search, Server, Answer(net::WriteQuery(search), info), 1));
    // A long name is shortened to its first MaxServerNameBytes, and the answer is still accepted.
    // Refusing it would hide the server from the list.
    EXPECT_EQ(search.found[0].info.name, std::string(net::MaxServerNameBytes, 'x'));
}

TEST(ServerQuery, TheServerAnswersNothingButAWholeQueryOfItsProtocol)
{
    // A query must be exactly as long as its padding makes it. The padding is what keeps the
    // answer from being longer than the question, so a query one byte short is refused like one
    // with a byte too many.
    const std::vector<uint8_t> query = net::WriteQuery(net::StartSearch(1, 0));
    std::vector<uint8_t> longer = query;
    longer.push_back(0);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        QueryVerdict verdict;
    } cases[] = {
        {"nothing", {}, QueryVerdict::Malformed},
        {"a query short of its padding", std::vector<uint8_t>(query.begin(), query.end() - 1), QueryVerdict::Malformed},
        {"a query longer than its padding", longer, QueryVerdict::Malformed},
        {"another kind", Changed(query, 0, static_cast<uint8_t>(net::PacketKind::Hello)), QueryVerdict::Malformed},
        {"a bad magic", Changed(query, 1, 'X'), QueryVerdict::Malformed},
        {"another protocol", Changed(query, 5, 9), QueryVerdict::WrongProtocol},
    };
    for (const auto& c : cases) {
        net::HelloLimiter_t limiter;
        // The reply starts with a byte in it, so the check below proves that a refusal clears it.
        // A caller that sends whatever is in reply then sends nothing.
        std::vector<uint8_t> reply = {1};
        EXPECT_EQ(net::AnswerQuery(limiter, nettest::ClientAddress, c.bytes, {"x", 1, 1, 1}, 0, reply), c.verdict)
            << c.what;
        EXPECT_TRUE(reply.empty()) << c.what;
    }
}

TEST(ServerQuery, OneAddressIsAnsweredAtMostAHundredTimesASecond)
{
    net::HelloLimiter_t limiter;
    const std::vector<uint8_t> query = net::WriteQuery(net::StartSearch(1, 0));
    std::vector<uint8_t> reply;
    int answered = 0;
    // All 300 queries come at the same moment, 500 ms, so they fall in one second, and those past
    // the limit go unanswered.
    for (int i = 0; i < 300; ++i)
        answered += net::AnswerQuery(limiter, nettest::ClientAddress, query, {}, 500, reply) == QueryVerdict::Answered;
    EXPECT_EQ(answered, net::HelloRepliesPerSecond);
    // The limit is kept per address: another address is answered while the first is still cut off.
    // The first is answered again at 1500, a second later.
    EXPECT_EQ(net::AnswerQuery(limiter, OtherServer, query, {}, 500, reply), QueryVerdict::Answered);
    EXPECT_EQ(net::AnswerQuery(limiter, nettest::ClientAddress, query, {}, 1500, reply), QueryVerdict::Answered);
}

TEST(ServerQuery, TheClientTakesOnlyAnswersToItsOwnSearchInTime)
{
    ServerSearch_t search = net::StartSearch(42, 10'000);
    const std::vector<uint8_t> good = Answer(net::WriteQuery(search), {"arena", 1, 2, 3});
    // This answer is sound in itself but echoes search 41, not 42. Without that check, a late
    // answer to an earlier search would be listed with a wrong ping.
    const std::vector<uint8_t> older = Answer(net::WriteQuery(net::StartSearch(41, 9000)), {"arena", 1, 2, 3});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The name is the last thing in the packet, so this replaces its final letter with a line
    // break, which would split the server's line in the list.
    std::vector<uint8_t> controlled = good;
    controlled.back() = '\n';
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        net::Milliseconds at;
    } refused[] = {
        {"an answer to an older search", older, 10'100},
        {"an answer after the search", good, 10'000 + net::SearchLength + 1},
        {"an answer from before the search", good, 9999},
        {"a cut answer", std::vector<uint8_t>(good.begin(), good.end() - 1), 10'100},
        {"an answer with bytes after it", longer, 10'100},
        {"an answer of a bad magic", Changed(good, 1, 'X'), 10'100},
        {"an answer of another protocol", Changed(good, 5, 9), 10'100},
        {"a name with a control character", controlled, 10'100},
        {"a query", net::WriteQuery(search), 10'100},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(net::TakeQueryAnswer(search, Server, c.bytes, c.at)) << c.what;
        // One search goes through all the cases and must stay empty after each of them, and the
        // good answer that follows shows it is still usable.
        EXPECT_TRUE(search.found.empty()) << c.what;
    }
    // The end of the search is inclusive: an answer at exactly SearchLength counts, and one a
    // millisecond later was refused above.
    EXPECT_TRUE(net::TakeQueryAnswer(search, Server, good, 10'000 + net::SearchLength));
    // The time is inside the search and the bytes are good, so it is the address, already listed,
    // that refuses this one.
    EXPECT_FALSE(net::TakeQueryAnswer(search, Server, good, 10'100)) << "a second answer from one address";
    EXPECT_EQ(search.found.size(), 1u);
}

TEST(ServerQuery, AFloodOfAnswersIsListedOnlyUpToTheCap)
{
    ServerSearch_t search = net::StartSearch(3, 0);
    const std::vector<uint8_t> answer = Answer(net::WriteQuery(search), {"a", 0, 0, 1});
    // The same bytes are taken from many ports, and each port counts as a server of its own,
    // because the address comes from the datagram and not from the answer. Without a cap one host
    // could fill the list without end.
    for (uint16_t port = 1; port <= 3 * net::MaxFoundServers; ++port)
        net::TakeQueryAnswer(search, {Server.host, port}, answer, 5);
    EXPECT_EQ(search.found.size(), net::MaxFoundServers);
}

TEST(ServerQuery, TheListIsNumberedFromOneAndANumberPicksItsServer)
{
    ServerSearch_t search = net::StartSearch(9, 0);
    const std::vector<uint8_t> query = net::WriteQuery(search);
    ASSERT_TRUE(net::TakeQueryAnswer(search, Server, Answer(query, {"Lava Pit", 3, 5, 8}), 12));
    ASSERT_TRUE(net::TakeQueryAnswer(search, OtherServer, Answer(query, {"Hills", 0, 15, 1}), 40));
    // The lines are compared whole, so their spacing and the order of players, bots and free
    // places are fixed too. Servers keep the order in which they answered, and the pings, 12 and
    // 40, are the arrival times because the search began at 0.
    EXPECT_EQ(net::ServerListLines(search),
              (std::vector<std::string>{"1. Lava Pit  10.77.0.1:27960  3 players, 5 bots, 8 free  12 ms",
                                        "2. Hills  10.77.0.2:27960  0 players, 15 bots, 1 free  40 ms"}));
    // Numbers start at 1 to match the printed list, so 0, a negative number and one past the end
    // all give null. A caller must check for null before it uses the result.
    EXPECT_EQ(net::FoundServerNumber(search, 0), nullptr);
    EXPECT_EQ(net::FoundServerNumber(search, 3), nullptr);
    EXPECT_EQ(net::FoundServerNumber(search, -1), nullptr);
    ASSERT_NE(net::FoundServerNumber(search, 2), nullptr);
    EXPECT_EQ(net::FoundServerNumber(search, 2)->address, OtherServer);
    EXPECT_TRUE(net::ServerListLines(net::StartSearch(1, 0)).empty());
}

// Where there is no network to broadcast on, a search asks one host.
TEST(ServerQuery, ASearchFindsAServerOverLoopback)
{
    nettest::LoopbackSocket server, client;
    ServerSearch_t search = net::StartSearch(77, 0);
    ASSERT_TRUE(plat::SendDatagram(client.socket, server.address, net::WriteQuery(search)));
    const std::vector<plat::Datagram_t> queries = nettest::ReceiveCount(server.socket, 1);
    ASSERT_EQ(queries.size(), 1u);
    // The server replies to the address the query came from, so that must be the client's own. The
    // sizes are asserted first, since reading element 0 of an empty vector is undefined.
    EXPECT_EQ(queries[0].from, client.address);
    ASSERT_TRUE(plat::SendDatagram(server.socket, queries[0].from, Answer(queries[0].bytes, {"loop", 1, 0, 15})));
    const std::vector<plat::Datagram_t> answers = nettest::ReceiveCount(client.socket, 1);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(net::TakeQueryAnswer(search, answers[0].from, answers[0].bytes, 1));
    EXPECT_EQ(net::FoundServerNumber(search, 1)->address, server.address);
}

TEST(Sockets, OnlyASocketThatAskedMayBroadcast)
{
    nettest::LoopbackSocket plain, broadcaster;
    const std::vector<uint8_t> bytes(8, 1);
    // The system refuses to send to the broadcast address from a socket that has not been given
    // permission, and SendDatagram reports this as false.
    EXPECT_FALSE(plat::SendDatagram(plain.socket, {plat::BroadcastHost, 27960}, bytes));
    std::string error;
    // Only the permission is checked and nothing is broadcast, so the test does not depend on a
    // network being there.
    EXPECT_TRUE(plat::EnableBroadcast(broadcaster.socket, error)) << error;
    // This socket was never opened. Enabling broadcast on it must fail and say why in error.
    plat::NetSocket_t closed;
    EXPECT_FALSE(plat::EnableBroadcast(closed, error));
    EXPECT_NE(error.find("cannot broadcast"), std::string::npos) << error;
}

}  // namespace
