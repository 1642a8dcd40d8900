// The system's random source on Linux: getrandom, which waits only until the pool is seeded.
#include "random.h"

#include <sys/random.h>

#include <cerrno>

namespace plat {

bool SecretRandomBytes(std::span<uint8_t> bytes)
{
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace plat
