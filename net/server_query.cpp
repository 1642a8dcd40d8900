// The nonce ties an INFO to the search that asked, so a stale or unasked-for one is dropped.
#include "net/server_query.h"

#include <algorithm>

#include "net/byte_stream.h"

namespace net {

namespace {

// Answers searches on the server's side and gathers the answers on the client's. A search's nonce
// goes out in WriteQuery, comes back through AnswerQuery and is compared in TakeQueryAnswer, which
// also measures the ping from the start of the search. The order in which servers were found gives
// the numbers that ServerListLines shows and FoundServerNumber looks up.
Opening ReadQuery(std::span<const uint8_t> bytes, uint32_t& nonce)
{
    ByteReader in(bytes);
    uint16_t version = 0;
    const Opening opening = ReadOpening(in, PacketKind::Query, version);
    in.U32(nonce);
    // A query of the wrong length is Malformed even when its version differs too, so WrongProtocol
    // is told only of one with the full size.
    return in.Ok() && bytes.size() == QueryBytes ? opening : Opening::Malformed;
}

// The name goes to the console: a control character in it is not a server's.
bool Printable(const std::string& text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would count
    // as control characters.
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7f; });
}

bool ReadInfo(std::span<const uint8_t> bytes, uint32_t& nonce, ServerInfo_t& info)
{
    ByteReader in(bytes);
    uint16_t version = 0;
    ServerInfo_t read;
    const Opening opening = ReadOpening(in, PacketKind::Info, version);
    in.U32(nonce);
    in.U8(read.players);
    in.U8(read.bots);
    in.U8(read.freeSlots);
    in.Text(read.name, MaxServerNameBytes);
    // Bytes left over after the name also refuse the answer. The caller's info is written only
    // once every test has passed.
    if (!in.AtEnd() || opening != Opening::Good || !Printable(read.name))
        return false;
    info = std::move(read);
    return true;
}

}  // namespace

QueryVerdict AnswerQuery(HelloLimiter_t& limiter, const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                         const ServerInfo_t& info, Milliseconds now, std::vector<uint8_t>& reply)
{
    reply.clear();
    uint32_t nonce = 0;
    const Opening opening = ReadQuery(bytes, nonce);
    if (opening == Opening::WrongProtocol)
        return QueryVerdict::WrongProtocol;
    if (opening != Opening::Good)
        return QueryVerdict::Malformed;
    // Asked only after the query proved well formed, so malformed ones never reach the limiter.
    if (!AllowHelloReply(limiter, from, now))
        return QueryVerdict::Limited;
    // The query's own size is the writer's limit. The longest INFO takes 47 of the 64 bytes: 7 of
    // opening, 4 of nonce, 3 counts, and a name of 32 with its length byte.
    ByteWriter out(bytes.size());
    WriteOpening(out, PacketKind::Info);
    out.U32(nonce);
    out.U8(info.players);
    out.U8(info.bots);
    out.U8(info.freeSlots);
    out.Text(info.name.substr(0, MaxServerNameBytes));
    reply = out.Take();
    return QueryVerdict::Answered;
}

ServerSearch_t StartSearch(uint32_t nonce, Milliseconds now)
{
    ServerSearch_t search;
    search.nonce = nonce;
    search.started = now;
    return search;
}

std::vector<uint8_t> WriteQuery(const ServerSearch_t& search)
{
    ByteWriter out(QueryBytes);
    WriteOpening(out, PacketKind::Query);
    out.U32(search.nonce);
    // Fills the query up to QueryBytes, the exact length ReadQuery demands.
    const std::vector<uint8_t> padding(out.Room(), 0);
    out.Bytes(padding);
    return out.Take();
}

bool TakeQueryAnswer(ServerSearch_t& search, const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                     Milliseconds now)
{
    uint32_t nonce = 0;
    ServerInfo_t info;
    const bool known = std::any_of(search.found.begin(), search.found.end(),
                                   [&](const FoundServer_t& server) { return server.address == from; });
    // The nonce is compared last because ReadInfo is what fills it.
    if (SearchFinished(search, now) || known || search.found.size() >= MaxFoundServers ||
        !ReadInfo(bytes, nonce, info) || nonce != search.nonce)
        return false;
    search.found.push_back({from, std::move(info), now - search.started});
    return true;
}

bool SearchFinished(const ServerSearch_t& search, Milliseconds now)
{
    // An answer after exactly 1000 ms still counts. A time before the start ends the search too,
    // so no ping is negative.
    return now - search.started > SearchLength || now < search.started;
}

std::vector<std::string> ServerListLines(const ServerSearch_t& search)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < search.found.size(); ++i) {
        const FoundServer_t& server = search.found[i];
        lines.push_back(std::to_string(i + 1) + ". " + server.info.name + "  " + plat::AddressText(server.address) +
                        "  " + std::to_string(server.info.players) + " players, " +
                        std::to_string(server.info.bots) + " bots, " + std::to_string(server.info.freeSlots) +
                        " free  " + std::to_string(server.ping) + " ms");
    }
    return lines;
}

const FoundServer_t* FoundServerNumber(const ServerSearch_t& search, int number)
{
    if (number < 1 || static_cast<size_t>(number) > search.found.size())
        return nullptr;
    // The pointer leads into found, so it holds only until another answer is added or the search
    // goes away.
    return &search.found[static_cast<size_t>(number) - 1];
}

}  // namespace net
