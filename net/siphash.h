// SipHash-2-4 (Aumasson and Bernstein): a keyed hash that no one without the key can
// forge, for the handshake's cookies and for spreading peers over tables.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace net {

using SipKey_t = std::array<uint8_t, 16>;

uint64_t SipHash24(const SipKey_t& key, std::span<const uint8_t> message);

}  // namespace net
