// The nonce is drawn from the system's source: an answer must echo a number no other host
// on the network could have seen before the query went out.
#include "Zandor_netfind.h"

#include <algorithm>
#include <array>

#include "random.h"

namespace {

// More than a network segment's servers answer within a round: the rest wait for the next.
constexpr size_t MaxAnswersPerRound = 256;

// False when the system gives no random bytes: a number anyone could guess would let any
// host answer for servers that are not there.
bool DrawNonce(uint32_t& nonce)
{
    std::array<uint8_t, 4> bytes{};
    if (!plat::SecretRandomBytes(bytes))
        return false;
    nonce = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

}  // namespace

std::vector<plat::NetAddress_t> LanQueryPlaces(uint16_t port)
{
    return {{plat::BroadcastHost, port}, {plat::LoopbackHost, port}};
}

bool AnswerWasAsked(const std::vector<plat::NetAddress_t>& asked, const plat::NetAddress_t& from)
{
    return std::ranges::any_of(asked, [&](const plat::NetAddress_t& place) {
        return place == from || (place.host == plat::BroadcastHost && place.port == from.port);
    });
}

bool StartLanSearch(LanSearch_t& lan, const std::vector<plat::NetAddress_t>& places, net::Milliseconds now,
                    std::string& error)
{
    StopLanSearch(lan);
    uint32_t nonce = 0;
    if (!DrawNonce(nonce)) {
        error = "the system gave no random bytes for the search's number";
        return false;
    }
    if (!plat::OpenDatagramSocket({}, lan.socket, error))
        return false;
    const bool broadcast = std::ranges::any_of(
        places, [](const plat::NetAddress_t& place) { return place.host == plat::BroadcastHost; });
    if (broadcast && !plat::EnableBroadcast(lan.socket, error)) {
        plat::CloseDatagramSocket(lan.socket);
        return false;
    }
    lan.search = net::StartSearch(nonce, now);
    lan.asked = places;
    const std::vector<uint8_t> query = net::WriteQuery(lan.search);
    size_t sent = 0;
    for (const plat::NetAddress_t& place : places)
        sent += plat::SendDatagram(lan.socket, place, query) ? 1 : 0;
    if (sent == 0) {
        error = "cannot send the query";
        plat::CloseDatagramSocket(lan.socket);
        return false;
    }
    lan.running = true;
    return true;
}

bool LanSearchRound(LanSearch_t& lan, net::Milliseconds now)
{
    if (!lan.running)
        return false;
    std::vector<plat::Datagram_t> answers;
    std::string error;
    plat::DrainDatagrams(lan.socket, answers, MaxAnswersPerRound, error);
    for (const plat::Datagram_t& answer : answers)
        if (AnswerWasAsked(lan.asked, answer.from) && answer.bytes.size() <= net::QueryBytes)
            net::TakeQueryAnswer(lan.search, answer.from, answer.bytes, now);
    if (!net::SearchFinished(lan.search, now))
        return false;
    StopLanSearch(lan);
    return true;
}

void StopLanSearch(LanSearch_t& lan)
{
    plat::CloseDatagramSocket(lan.socket);
    lan.running = false;
}
