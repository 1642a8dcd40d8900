// Datagram sockets: UDP over IPv4, never blocking, for the game's and the server's packets.
// Addresses are plain values that the net layer above keys its peers by.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// An IPv4 host and a UDP port, both in host byte order; 0.0.0.0 binds every interface.
struct NetAddress_t {
    uint32_t host = 0;
    uint16_t port = 0;
    auto operator<=>(const NetAddress_t&) const = default;
};

constexpr uint32_t LoopbackHost = 0x7f000001;
// Every host of the local network segment.
constexpr uint32_t BroadcastHost = 0xffffffff;

// What a socket read: who sent it and its bytes.
struct Datagram_t {
    NetAddress_t from;
    std::vector<uint8_t> bytes;
};

// The largest datagram a socket takes in; a longer one is cut, and so skipped.
constexpr size_t MaxDatagramBytes = 2048;
// The receive buffer each socket asks for, so that a burst between two steps is not lost.
constexpr int WantedReceiveBufferBytes = 4 << 20;

struct NetSocket_t {
    intptr_t handle = -1;  // the system's; -1 when closed
};

// Opens a non-blocking UDP socket bound to local (port 0: any free one), with the
// receive buffer asked for (WantedReceiveBufferBytes); on Windows a datagram refused by a
// closed port no longer breaks the next receive. False, with the reason in error, when not.
bool OpenDatagramSocket(const NetAddress_t& local, NetSocket_t& socket, std::string& error);
// Closes the socket; closing a closed one does nothing.
void CloseDatagramSocket(NetSocket_t& socket);
// The address the socket is bound to (its port when it asked for any), 0:0 when unknown.
NetAddress_t BoundAddress(const NetSocket_t& socket);
// The receive buffer the system granted, in bytes; 0 when unknown.
int ReceiveBufferBytes(const NetSocket_t& socket);

// Lets the socket send to BroadcastHost and to a network's broadcast address, which the
// system refuses to a socket that has not asked. False, with the reason, when it fails.
bool EnableBroadcast(const NetSocket_t& socket, std::string& error);

// Sends bytes to `to` in one datagram without waiting. False when the system did not take
// it (a full send buffer, an unreachable network): UDP may lose it anyway.
bool SendDatagram(const NetSocket_t& socket, const NetAddress_t& to, std::span<const uint8_t> bytes);

enum class ReceiveResult { Datagram, Empty, Failed };
// Takes the next waiting datagram, never waiting for one. Datagrams that were cut and the
// reports of a peer's closed port are skipped; Failed puts the reason into error.
ReceiveResult ReceiveDatagram(const NetSocket_t& socket, Datagram_t& datagram, std::string& error);
// Takes every waiting datagram, at most limit of them, appended to into, in arrival order.
// False, with the reason, when the socket failed (what came before is kept).
bool DrainDatagrams(const NetSocket_t& socket, std::vector<Datagram_t>& into, size_t limit, std::string& error);
// Waits until a datagram is waiting on the socket, or until milliseconds have passed (0 only
// looks), without spinning. True when one is waiting; false after the time, for a closed
// socket, or when a signal cut the wait short (the caller looks at its clock again).
bool WaitForDatagram(const NetSocket_t& socket, int milliseconds);

// Reads "HOST" or "HOST:PORT" (a name or a dotted address) into address, the port
// defaultPort when none is given. False, with the reason, for a bad port or an unknown host.
bool ResolveAddress(std::string_view text, uint16_t defaultPort, NetAddress_t& address, std::string& error);
// "a.b.c.d:port".
std::string AddressText(const NetAddress_t& address);

}  // namespace plat
