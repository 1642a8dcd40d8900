/*
 * Prints the broken rule to stderr, then aborts so the fuzzer keeps the input.
 */
#include "fuzz_fail.h"

#include <cstdio>
#include <cstdlib>

void FuzzFail(const char* rule)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", rule);
    std::abort();
}
