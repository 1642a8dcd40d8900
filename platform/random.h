// Random bytes from the system's own source, for secrets and tokens that no peer may guess.
#pragma once
#include <cstdint>
#include <span>

namespace plat {

// Fills bytes from the system's cryptographic source; false when it cannot.
bool SecretRandomBytes(std::span<uint8_t> bytes);

}  // namespace plat
