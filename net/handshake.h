// The connectionless handshake, in four packets:
//   client HELLO (magic, protocol version, padding)   -> server CHALLENGE (a cookie)
//   client CONNECT (the cookie, game version, name)  -> server ACCEPT or REFUSE (a reason)
// The cookie is a keyed hash of the client's address and the time, so the server keeps
// nothing for a client until its CONNECT brings a cookie back from that address; and it
// never answers with more bytes than it was sent, so a forged address gains nothing.
// The server draws its secret, and the limiter's key, from plat::SecretRandomBytes.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net.h"
#include "net/protocol.h"
#include "net/siphash.h"

namespace net {

// Every HELLO is this long, so that each answer to it is shorter.
constexpr size_t HelloBytes = 64;
// A cookie is good for this long after the server made it.
constexpr Milliseconds CookieLifetime = 10'000;
constexpr int HelloRepliesPerSecond = 100;
constexpr size_t MaxGameVersionBytes = 32;
constexpr size_t MaxNameBytes = 32;

struct Cookie_t {
    uint32_t issued = 0;  // the server's clock in seconds
    uint64_t mac = 0;
};

Cookie_t MakeCookie(const SipKey_t& secret, const plat::NetAddress_t& client, Milliseconds now);
enum class CookieVerdict { Good, Forged, Stale };
CookieVerdict CheckCookie(const SipKey_t& secret, const plat::NetAddress_t& client, const Cookie_t& cookie,
                          Milliseconds now);

// ---- The server's side ---------------------------------------------------------------

// How many HELLOs each address was answered in its current second. A fixed table, keyed
// by a hash of the address: a flood from many addresses cannot make it grow.
struct HelloLimiter_t {
    static constexpr size_t Slots = 4096;
    struct Slot_t {
        Milliseconds secondStart = 0;
        int replies = 0;
    };
    SipKey_t key{};
    std::vector<Slot_t> slots = std::vector<Slot_t>(Slots, Slot_t{-1000, 0});
};
// Whether a reply to a HELLO from this address may go now; counts it when it may.
bool AllowHelloReply(HelloLimiter_t& limiter, const plat::NetAddress_t& from, Milliseconds now);

enum class HelloVerdict { Challenged, WrongProtocol, Malformed, Limited };
// The answer to a HELLO in reply: a CHALLENGE, or a REFUSE for another protocol version;
// nothing for a malformed packet or past the address's limit.
HelloVerdict AnswerHello(const SipKey_t& secret, HelloLimiter_t& limiter, const plat::NetAddress_t& from,
                         std::span<const uint8_t> bytes, Milliseconds now, std::vector<uint8_t>& reply);

struct ConnectRequest_t {
    Cookie_t cookie;
    std::string gameVersion;
    std::string name;
};
enum class ConnectVerdict { Good, Malformed, BadMagic, WrongProtocol, ForgedCookie, StaleCookie };
// Reads a CONNECT from `from` and checks its cookie; request is filled only when Good.
ConnectVerdict ReadConnect(const SipKey_t& secret, const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                           Milliseconds now, ConnectRequest_t& request);

struct Accept_t {
    uint32_t token = 0;  // every connected packet carries it
    uint8_t slot = 0;
    uint32_t seed = 0;      // the island's
    uint32_t checksum = 0;  // of the island made from the seed
    uint32_t step = 0;      // the server's step when it accepted
    uint8_t snapshotRate = 0;
    uint8_t inputRate = 0;
};
std::vector<uint8_t> WriteAccept(const Accept_t& accept);
// A REFUSE no longer than maxBytes: the reason is cut to fit.
std::vector<uint8_t> WriteRefuse(const std::string& reason, size_t maxBytes);

// ---- The client's side ---------------------------------------------------------------

enum class HandshakeStage { Hello, Connect, Accepted, Refused, GaveUp };
// Resend every HandshakeResend until an answer comes, HandshakeTries times a stage.
constexpr Milliseconds HandshakeResend = 500;
constexpr int HandshakeTries = 10;

struct ClientHandshake_t {
    HandshakeStage stage = HandshakeStage::Hello;
    ConnectRequest_t request;
    Milliseconds nextSend = 0;
    int tries = 0;
    Accept_t accept;     // once Accepted
    std::string reason;  // once Refused or GaveUp
};
ClientHandshake_t StartHandshake(const std::string& gameVersion, const std::string& name, Milliseconds now);
// The packet to send now, if any: a HELLO or a CONNECT when its time has come. Past its
// tries the handshake gives up, with the reason.
std::vector<uint8_t> HandshakePacketDue(ClientHandshake_t& handshake, Milliseconds now);
// Takes the server's CHALLENGE, ACCEPT or REFUSE; false (and no change) for anything
// else, or for an answer the stage does not wait for.
bool TakeHandshakeReply(ClientHandshake_t& handshake, std::span<const uint8_t> bytes, Milliseconds now);

}  // namespace net
