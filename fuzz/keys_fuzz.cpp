// Arbitrary bytes as the key name of "bind". A name finds the key whose name it is, in
// any case of its letters, or no key at all; binding a command to it changes that key's
// binding alone; the command line "bind NAME" then leaves the game's rules intact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Zandor_con.h"
#include "Zandor_input.h"
#include "fuzz_game.h"

namespace {

__attribute__((no_sanitize("coverage"))) char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The key whose name this is, looked for the slow way (not instrumented: the fuzzer's
// time goes to the game's lookup).
__attribute__((no_sanitize("coverage"))) int ExpectedKey(std::string_view name)
{
    for (int key = 0; key < BindingCount; ++key) {
        const std::string& wanted = BindingTable[key].name;
        if (wanted.empty() || wanted.size() != name.size())
            continue;
        size_t i = 0;
        while (i < name.size() && AsciiLower(name[i]) == wanted[i])
            ++i;
        if (i == name.size())
            return key;
    }
    // The grave key answers to its character too, bare or in quotes.
    if (name == "`" || name == "\"`\"")
        return 192;
    return -1;
}

Key_t StartBindings[BindingCount];

// After a fresh start and binding "jump  " to key (or to no key when it is -1).
__attribute__((no_sanitize("coverage"))) void CheckOnlyBound(int key)
{
    for (int i = 0; i < BindingCount; ++i)
        if (BindingTable[i].command != (i == key ? "jump  " : StartBindings[i].command))
            FuzzFail("binding a key changed another key's binding");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzGame();
    ResetFuzzGame();
    for (int i = 0; i < BindingCount; ++i)
        StartBindings[i] = BindingTable[i];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetFuzzGame();
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const int key = FindKey(name);
    if (key != ExpectedKey(name))
        FuzzFail("a key name found another key than its own");
    BindKey(name, "jump  ");
    CheckOnlyBound(key);
    ResetFuzzGame();
    ExecuteCommandLine("bind " + std::string(name), true);
    CheckGameInvariants();
    return 0;
}
