// What the two socket implementations share: the system's address record, reading
// HOST[:PORT], and the name lookup, which both systems do through getaddrinfo.
#pragma once
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

#include <cstdint>
#include <string>
#include <string_view>

#include "net.h"

namespace plat {

sockaddr_in SystemAddress(const NetAddress_t& address);
NetAddress_t GameAddress(const sockaddr_in& system);

// Splits text into its host and its port (defaultPort when none is given). False, with
// the reason, when the host is empty or the port is not a number in 1 .. 65535.
bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port,
                   std::string& error);

// Each implementation's own: starting the system's sockets where that is needed (false,
// with the reason, when it fails), and the system's words for a failed lookup.
bool StartSockets(std::string& error);
std::string LookUpFailure(int code);

}  // namespace plat
