// What every packet of the game's protocol shares: its first byte, the magic and version
// of a connectionless packet, the size cap, and the clock the net layer reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "net/byte_stream.h"

namespace net {

// The net layer never reads a clock itself: callers pass the time, a real or a virtual one.
using Milliseconds = int64_t;

// The first byte of every packet.
enum class PacketKind : uint8_t { Hello = 1, Challenge, Connect, Accept, Refuse, Connected, Disconnect };

constexpr uint32_t ProtocolMagic = 0x33565251;  // "QRV3" on the wire
constexpr uint16_t ProtocolVersion = 1;

// Reads the first byte and fails the reader unless it is kind.
inline void ReadKind(ByteReader& in, PacketKind kind)
{
    uint8_t read = 0;
    if (in.U8(read) && read != static_cast<uint8_t>(kind))
        in.Fail();
}
inline void WriteKind(ByteWriter& out, PacketKind kind)
{
    out.U8(static_cast<uint8_t>(kind));
}

// No datagram of the protocol is longer: it passes any path's MTU without being split.
constexpr size_t MaxPayloadBytes = 1200;

}  // namespace net
