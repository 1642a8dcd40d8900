// The parts of the datagram sockets that need no system call of their own.
#include "net_common.h"

namespace plat {

// Turns host text into addresses and back, and empties a socket's queue up to a limit.
// ResolveAddress splits the text, starts the sockets and only then looks the host up. NetAddress_t
// holds host byte order; SystemAddress and GameAddress swap it for the system's record.
sockaddr_in SystemAddress(const NetAddress_t& address)
{
    sockaddr_in system = {};
    system.sin_family = AF_INET;
    system.sin_addr.s_addr = htonl(address.host);
    system.sin_port = htons(address.port);
    return system;
}

NetAddress_t GameAddress(const sockaddr_in& system)
{
    return {ntohl(system.sin_addr.s_addr), ntohs(system.sin_port)};
}

bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port,
                   std::string& error)
{
    // The last colon splits; with none, colon is npos and substr takes the whole text as host.
    const size_t colon = text.rfind(':');
    host = std::string(text.substr(0, colon));
    port = defaultPort;
    if (host.empty()) {
        error = "no host in \"" + std::string(text) + "\"";
        return false;
    }
    if (colon == std::string_view::npos)
        return true;
    const std::string_view digits = text.substr(colon + 1);
    // Five digits at most keep stoul from overflowing; anything else, even nothing after the
    // colon, becomes 0 and is refused below.
    const bool numeric =
        !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    const unsigned long value = numeric ? std::stoul(std::string(digits)) : 0;
    if (value == 0 || value > 65535) {
        error = "bad port \"" + std::string(digits) + "\" (1 to 65535)";
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool ResolveAddress(std::string_view text, uint16_t defaultPort, NetAddress_t& address, std::string& error)
{
    std::string host;
    uint16_t port = 0;
    if (!SplitHostPort(text, defaultPort, host, port, error) || !StartSockets(error))
        return false;
    addrinfo hints = {};
    // IPv4 only, which the cast of ai_addr to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        error = "cannot find host \"" + host + "\": " + LookUpFailure(result);
        return false;
    }
    address = GameAddress(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    // The lookup was given no service, so the port comes from the text.
    address.port = port;
    freeaddrinfo(found);
    return true;
}

std::string AddressText(const NetAddress_t& address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((address.host >> shift) & 0xff);
        text += shift ? '.' : ':';
    }
    return text + std::to_string(address.port);
}

// True once the queue is empty or limit datagrams were taken, so more may still wait. After a
// failure, those already received stay in into.
bool DrainDatagrams(const NetSocket_t& socket, std::vector<Datagram_t>& into, size_t limit, std::string& error)
{
    for (size_t taken = 0; taken < limit; ++taken) {
        Datagram_t datagram;
        switch (ReceiveDatagram(socket, datagram, error)) {
        case ReceiveResult::Datagram:
            into.push_back(std::move(datagram));
            break;
        case ReceiveResult::Empty:
            return true;
        case ReceiveResult::Failed:
            return false;
        }
    }
    return true;
}

}  // namespace plat
