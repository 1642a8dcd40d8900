// What the game's messages share: their first byte, variable-length numbers over the net
// layer's bounded streams, and the checks every float read from a peer goes through.
#pragma once
#include <cmath>
#include <cstdint>

#include "net/byte_stream.h"
#include "net/packet.h"
#include "net/parts.h"
#include "net/protocol.h"

enum class MessageKind : uint8_t { Snapshot = 1, SnapshotPart, Input };

// The room a message has in a packet beside the connection's header; a snapshot longer
// than that goes in parts.
constexpr size_t MaxMessageBytes = net::MaxPayloadBytes - net::ConnectedHeaderBytes;
constexpr size_t MaxPartMessageBytes = MaxMessageBytes - 1;

// Seven bits a byte, the lowest first; at most ten bytes.
inline void PutVarint(net::ByteWriter& out, uint64_t value)
{
    while (value >= 0x80) {
        out.U8(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.U8(static_cast<uint8_t>(value));
}

inline bool GetVarint(net::ByteReader& in, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        uint8_t byte = 0;
        if (!in.U8(byte))
            return false;
        if (shift == 63 && byte > 1)
            break;
        value |= uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80))
            return true;
    }
    in.Fail();
    return false;
}

// Signed numbers zig-zag: small either side of 0 stay short.
inline void PutSigned(net::ByteWriter& out, int64_t value)
{
    PutVarint(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

inline bool GetSigned(net::ByteReader& in, int64_t& value)
{
    uint64_t raw = 0;
    if (!GetVarint(in, raw))
        return false;
    value = static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
    return true;
}

// A varint no greater than highest; beyond it the reader fails.
inline bool GetBounded(net::ByteReader& in, uint64_t highest, uint64_t& value)
{
    if (GetVarint(in, value) && value > highest)
        in.Fail();
    return in.Ok();
}

inline bool WithinLimits(float value, float lowest, float highest)
{
    return std::isfinite(value) && value >= lowest && value <= highest;
}
