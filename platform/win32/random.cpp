// The system's random source on Windows: rand_s, which draws from RtlGenRandom. (Linux's is
// POSIX's and not SDL's: platform/posix/random.cpp.)
#define _CRT_RAND_S
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "random.h"

namespace plat {

bool SecretRandomBytes(std::span<uint8_t> bytes)
{
    for (size_t filled = 0; filled < bytes.size();) {
        unsigned int word = 0;
        if (rand_s(&word) != 0)
            return false;
        const size_t take = std::min(sizeof word, bytes.size() - filled);
        std::memcpy(bytes.data() + filled, &word, take);
        filled += take;
    }
    return true;
}

}  // namespace plat
