// Written out from the paper's description: 2 compression rounds a word, 4 at the end.
#include "net/siphash.h"

#include "net/byte_stream.h"

namespace net {

namespace {

// Computes a 64-bit keyed hash. The key sets up four words of state, the message is mixed in eight
// bytes at a time, and closing rounds fold the state into one result. Rotate needs bits from 1 to
// 63, as a shift by 64 is undefined.
uint64_t Rotate(uint64_t x, int bits)
{
    return x << bits | x >> (64 - bits);
}

struct SipState_t {
    uint64_t v0, v1, v2, v3;

    void Round()
    {
        v0 += v1; v1 = Rotate(v1, 13); v1 ^= v0; v0 = Rotate(v0, 32);
        v2 += v3; v3 = Rotate(v3, 16); v3 ^= v2;
        v0 += v3; v3 = Rotate(v3, 21); v3 ^= v0;
        v2 += v1; v1 = Rotate(v1, 17); v1 ^= v2; v2 = Rotate(v2, 32);
    }

    void Compress(uint64_t word)
    {
        v3 ^= word;
        Round();
        Round();
        v0 ^= word;
    }
};

}  // namespace

uint64_t SipHash24(const SipKey_t& key, std::span<const uint8_t> message)
{
    const uint64_t k0 = LittleEndian(key.data(), 8), k1 = LittleEndian(key.data() + 8, 8);
    SipState_t s = {k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
                    k1 ^ 0x7465646279746573ull};
    const size_t whole = message.size() / 8 * 8;
    for (size_t at = 0; at < whole; at += 8)
        s.Compress(LittleEndian(message.data() + at, 8));
    // The last word is mixed in even when no bytes remain. For 13 bytes it holds the final 5 in
    // its low bytes and the length, 13, in the top one.
    s.Compress(static_cast<uint64_t>(message.size() & 0xff) << 56 | LittleEndian(message.data() + whole, message.size() - whole));
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace net
