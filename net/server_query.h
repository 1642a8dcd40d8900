// Finding a game on the local network: a client broadcasts a QUERY to the game's port and
// every server that hears it answers with an INFO (its name, players, bots, free slots).
// A QUERY is padded to QueryBytes and an INFO never exceeds the QUERY it answers, so a
// forged sender address gains nothing; the server counts the replies with its HELLO limiter.
// The client keeps what answered its own query within SearchLength, numbered from 1.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net.h"
#include "net/handshake.h"
#include "net/protocol.h"

namespace net {

constexpr size_t QueryBytes = 64;
constexpr size_t MaxServerNameBytes = 32;
constexpr Milliseconds SearchLength = 1000;
// More answers than this are not listed: a search cannot be made to grow without end.
constexpr size_t MaxFoundServers = 64;

struct ServerInfo_t {
    std::string name;
    uint8_t players = 0;  // people
    uint8_t bots = 0;
    uint8_t freeSlots = 0;
    bool operator==(const ServerInfo_t&) const = default;
};

// ---- The server's side ---------------------------------------------------------------

enum class QueryVerdict { Answered, Malformed, WrongProtocol, Limited };
// The INFO for a QUERY in reply (never longer than the query); nothing for anything else,
// for another protocol version, or past the sender's limit.
QueryVerdict AnswerQuery(HelloLimiter_t& limiter, const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                         const ServerInfo_t& info, Milliseconds now, std::vector<uint8_t>& reply);

// ---- The client's side ---------------------------------------------------------------

struct FoundServer_t {
    plat::NetAddress_t address;
    ServerInfo_t info;
    Milliseconds ping = 0;  // from the query to the answer
};

struct ServerSearch_t {
    uint32_t nonce = 0;  // echoed in every answer: answers to an older search are not ours
    Milliseconds started = 0;
    std::vector<FoundServer_t> found;  // in the order they answered, one per address
};

// A new search and the QUERY to send for it (to plat::BroadcastHost, or one host).
ServerSearch_t StartSearch(uint32_t nonce, Milliseconds now);
std::vector<uint8_t> WriteQuery(const ServerSearch_t& search);
// Takes an INFO that answers this search within its length; false (and no change) for
// anything else, a late answer, or a second answer from the same address.
bool TakeQueryAnswer(ServerSearch_t& search, const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                     Milliseconds now);
bool SearchFinished(const ServerSearch_t& search, Milliseconds now);
// One line for each server found: "1. NAME  HOST:PORT  3 players, 5 bots, 8 free  12 ms".
std::vector<std::string> ServerListLines(const ServerSearch_t& search);
// The server of list line number (1 for the first); null when there is none.
const FoundServer_t* FoundServerNumber(const ServerSearch_t& search, int number);

}  // namespace net
