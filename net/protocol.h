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
enum class PacketKind : uint8_t { Hello = 1, Challenge, Connect, Accept, Refuse, Connected, Disconnect, Query, Info };

// The game's own UDP port, which no other service claims: servers listen on it unless told
// otherwise, and clients look for them there.
constexpr uint16_t DefaultPort = 26260;

constexpr uint32_t ProtocolMagic = 0x33565251;  // "QRV3" on the wire
constexpr uint16_t ProtocolVersion = 2;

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

// The kind, the magic and the protocol version that HELLO, CONNECT, QUERY and INFO
// begin with.
enum class Opening { Good, Malformed, BadMagic, WrongProtocol };
inline Opening ReadOpening(ByteReader& in, PacketKind kind, uint16_t& version)
{
    uint32_t magic = 0;
    ReadKind(in, kind);
    in.U32(magic);
    in.U16(version);
    if (!in.Ok())
        return Opening::Malformed;
    if (magic != ProtocolMagic)
        return Opening::BadMagic;
    return version == ProtocolVersion ? Opening::Good : Opening::WrongProtocol;
}

inline void WriteOpening(ByteWriter& out, PacketKind kind)
{
    WriteKind(out, kind);
    out.U32(ProtocolMagic);
    out.U16(ProtocolVersion);
}

// No datagram of the protocol is longer: it passes any path's MTU without being split.
constexpr size_t MaxPayloadBytes = 1200;

}  // namespace net
