// The search with no random source (Linux): in a child process whose getrandom a seccomp
// filter refuses, as on a system without the source, the search is not started and says why.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "Zandor_netfind.h"
#include "random.h"

namespace {

#if defined(__x86_64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_AARCH64;
#endif

// From now on, for this process alone, getrandom fails with ENOSYS.
bool RefuseGetRandom()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// In the child: 0 when the search refused to start with its reason, which goes to stderr.
[[noreturn]] void SearchWithoutRandomBytes()
{
    std::array<uint8_t, 4> bytes{};
    if (!RefuseGetRandom() || plat::SecretRandomBytes(bytes))
        _exit(2);
    LanSearch_t lan;
    std::string error;
    const bool started = StartLanSearch(lan, {{plat::LoopbackHost, 9}}, 0, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(started || lan.socket.handle != -1 || lan.running ? 1 : 0);
}

TEST(LanSearchWithoutRandomBytes, IsNotStartedAndSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SearchWithoutRandomBytes(), testing::ExitedWithCode(0),
                "^the system gave no random bytes for the search's number\n$");
}

}  // namespace
