// What the two socket implementations share: reading HOST[:PORT] before the system
// resolves the host.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Splits text into its host and its port (defaultPort when none is given). False, with
// the reason, when the host is empty or the port is not a number in 1 .. 65535.
bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port,
                   std::string& error);

}  // namespace plat
