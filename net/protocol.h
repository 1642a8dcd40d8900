// What every packet of the game's protocol shares: its first byte, the magic and version
// of a connectionless packet, the size cap, and the clock the net layer reads.
#pragma once
#include <cstddef>
#include <cstdint>

namespace net {

// The net layer never reads a clock itself: callers pass the time, a real or a virtual one.
using Milliseconds = int64_t;

// The first byte of every packet.
enum class PacketKind : uint8_t { Hello = 1, Challenge, Connect, Accept, Refuse, Connected, Disconnect };

constexpr uint32_t ProtocolMagic = 0x33565251;  // "QRV3" on the wire
constexpr uint16_t ProtocolVersion = 1;

// No datagram of the protocol is longer: it passes any path's MTU without being split.
constexpr size_t MaxPayloadBytes = 1200;

}  // namespace net
