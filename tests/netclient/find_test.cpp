// The search for games on the local network over loopback sockets that stand in for the
// servers: the test says who answers when, and what with. The clock is the test's; the
// wall clock only bounds the waits for a datagram to come through.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Zandor_netfind.h"

namespace {

constexpr auto WallLimit = std::chrono::seconds(20);

// A server's socket on loopback that answers the search's query when the test says so.
struct Responder_t {
    plat::NetSocket_t socket;
    plat::NetAddress_t address;
    plat::NetAddress_t asker;
    std::vector<uint8_t> query;
};

bool WaitUntil(const std::function<bool()>& done, const plat::NetSocket_t* socket = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + WallLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (socket)
            plat::WaitForDatagram(*socket, 10);
    }
    return true;
}

class LanSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (Responder_t* responder : {&alpha, &beta, &stranger}) {
            std::string error;
            ASSERT_TRUE(plat::OpenDatagramSocket({plat::LoopbackHost, 0}, responder->socket, error)) << error;
            responder->address = plat::BoundAddress(responder->socket);
        }
    }
    void TearDown() override
    {
        StopLanSearch(lan);
        for (Responder_t* responder : {&alpha, &beta, &stranger})
            plat::CloseDatagramSocket(responder->socket);
    }

    // The search asks alpha and beta (not the stranger), at time 0.
    void Start()
    {
        std::string error;
        ASSERT_TRUE(StartLanSearch(lan, {alpha.address, beta.address}, 0, error)) << error;
        for (Responder_t* responder : {&alpha, &beta})
            ASSERT_TRUE(WaitUntil([&] { return Received(*responder); }, &responder->socket));
    }

    static bool Received(Responder_t& responder)
    {
        plat::Datagram_t datagram;
        std::string error;
        if (plat::ReceiveDatagram(responder.socket, datagram, error) != plat::ReceiveResult::Datagram)
            return false;
        responder.asker = datagram.from;
        responder.query = datagram.bytes;
        return true;
    }

    // What a server named name answers to the query alpha got, or to another.
    std::vector<uint8_t> InfoFor(const std::string& name, const std::vector<uint8_t>* query = nullptr)
    {
        net::HelloLimiter_t limiter;
        std::vector<uint8_t> reply;
        EXPECT_EQ(net::AnswerQuery(limiter, alpha.asker, query ? *query : alpha.query, {name, 1, 2, 3}, 0, reply),
                  net::QueryVerdict::Answered);
        return reply;
    }

    void Send(const Responder_t& from, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(plat::SendDatagram(from.socket, alpha.asker, bytes));
    }

    // Rounds at the time now until the search has found count servers.
    bool RoundsUntilFound(size_t count, net::Milliseconds now)
    {
        return WaitUntil([&] { return !LanSearchRound(lan, now) && lan.search.found.size() >= count; },
                         &lan.socket);
    }

    Responder_t alpha, beta, stranger;
    LanSearch_t lan;
};

TEST_F(LanSearchTest, ServersAreListedInTheOrderTheyAnsweredAndTheListEndsAfterASecond)
{
    Start();
    ASSERT_EQ(alpha.query.size(), net::QueryBytes);
    EXPECT_EQ(alpha.asker, beta.asker) << "one socket asks everyone";
    Send(beta, InfoFor("Beta"));
    ASSERT_TRUE(RoundsUntilFound(1, 20));
    Send(alpha, InfoFor("Alpha"));
    ASSERT_TRUE(RoundsUntilFound(2, 35));

    EXPECT_FALSE(LanSearchRound(lan, net::SearchLength)) << "the whole second is the search's";
    EXPECT_TRUE(LanSearchRound(lan, net::SearchLength + 1));
    EXPECT_FALSE(lan.running);
    const std::vector<std::string> lines = net::ServerListLines(lan.search);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1. Beta  " + plat::AddressText(beta.address) + "  1 players, 2 bots, 3 free  20 ms");
    EXPECT_EQ(lines[1], "2. Alpha  " + plat::AddressText(alpha.address) + "  1 players, 2 bots, 3 free  35 ms");
    EXPECT_FALSE(LanSearchRound(lan, net::SearchLength + 2)) << "a finished search ends once";
}

// Each case in a search of its own: the bad datagram, then beta's good one. When that is
// in, the bad one has been read, as loopback keeps the order they were sent in.
TEST_F(LanSearchTest, WhatIsNotAGoodAnswerFromAnAskedServerIsIgnored)
{
    const auto withExtra = [](std::vector<uint8_t> bytes, size_t extra) {
        bytes.resize(bytes.size() + extra, 0);
        return bytes;
    };
    const auto cut = [](std::vector<uint8_t> bytes) {
        bytes.pop_back();
        return bytes;
    };
    const auto anotherSearch = [&] {
        const std::vector<uint8_t> query = net::WriteQuery(net::StartSearch(lan.search.nonce + 1, 0));
        return InfoFor("Other search", &query);
    };
    const struct {
        const char* what;
        const Responder_t* from;
        std::function<std::vector<uint8_t>()> bytes;
    } cases[] = {
        {"an answer from a server that was not asked", &stranger, [&] { return InfoFor("Stranger"); }},
        {"an answer longer than the query", &alpha, [&] { return withExtra(InfoFor("Long"), net::QueryBytes); }},
        {"an answer with a byte after its name", &alpha, [&] { return withExtra(InfoFor("Padded"), 1); }},
        {"a cut answer", &alpha, [&] { return cut(InfoFor("Cut")); }},
        {"nothing", &alpha, [] { return std::vector<uint8_t>{}; }},
        {"a query in place of an answer", &alpha, [&] { return alpha.query; }},
        {"an answer to another search", &alpha, anotherSearch},
    };
    const std::string longest(net::MaxServerNameBytes, 'n');
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        Start();
        Send(*bad.from, bad.bytes());
        const std::vector<uint8_t> good = InfoFor(longest);
        ASSERT_LE(good.size(), net::QueryBytes);
        Send(beta, good);
        ASSERT_TRUE(RoundsUntilFound(1, 10));
        ASSERT_EQ(lan.search.found.size(), 1u);
        EXPECT_EQ(lan.search.found[0].address, beta.address);
        EXPECT_EQ(lan.search.found[0].info.name, longest);
    }
}

TEST_F(LanSearchTest, AnAnswerAfterTheSecondIsNotListed)
{
    Start();
    EXPECT_TRUE(LanSearchRound(lan, net::SearchLength + 1));
    EXPECT_TRUE(lan.search.found.empty());
    EXPECT_FALSE(lan.running);
}

TEST(LanQueryPlaces, TheBroadcastOnThePortAndThisMachineAreAskedAndOnlyTheyMayAnswer)
{
    const std::vector<plat::NetAddress_t> places = LanQueryPlaces(26260);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], (plat::NetAddress_t{plat::BroadcastHost, 26260}));
    EXPECT_EQ(places[1], (plat::NetAddress_t{plat::LoopbackHost, 26260}));
    const struct {
        plat::NetAddress_t from;
        bool asked;
    } cases[] = {
        {{0x0a4d0001, 26260}, true},
        {{plat::LoopbackHost, 26260}, true},
        {{0x0a4d0001, 26261}, false},
        {{plat::LoopbackHost, 26261}, false},
    };
    for (const auto& answer : cases)
        EXPECT_EQ(AnswerWasAsked(places, answer.from), answer.asked) << plat::AddressText(answer.from);
    EXPECT_FALSE(AnswerWasAsked({{plat::LoopbackHost, 26260}}, {0x0a4d0001, 26260}));
}

}  // namespace
