// A stream of key-down, character and deactivation events into a console without a
// window, two bytes an event after a first byte of options. The typed line must follow the keys exactly, and every
// event must leave the game's rules intact (Enter runs the line as a command).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Zandor_con.h"
#include "fuzz_game.h"

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;
constexpr size_t LongLine = ConsoleRows * ConsoleColumns + 40;

bool HidesConsole(unsigned char c) { return c == '~' || c == 0x60 || c == 0xA8 || c == 0xB8; }

// Between quotes those characters are typed.
bool InQuotes(const std::string& line)
{
    size_t quotes = 0;
    for (char c : line)
        quotes += c == '"';
    return quotes % 2 == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ResetFuzzGame();
    TfrmCon console(false);
    // With frmCon set, printing with refresh redraws while a key handler runs.
    if (data[0] & 1)
        frmCon = &console;
    // A line typed before, whose prompt is longer than the whole buffer.
    std::string typed = data[0] & 2 ? std::string(LongLine, 'w') : std::string();
    EditLine = typed;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t kind = data[i] % 8, code = data[i + 1];
        if (kind < 3) {
            console.FormKeyDown(code);
            if (code == KeyEnter)
                typed.clear();
            else if (code == KeyBackspace && !typed.empty())
                typed.pop_back();
        } else if (kind < 7) {
            console.FormKeyPress(code);
            if (code >= 0x20 && (!HidesConsole(code) || InQuotes(typed)))
                typed += static_cast<char>(code);
        } else {
            console.FormDeactivate();
        }
        if (EditLine != typed)
            FuzzFail("the typed line does not follow the keys");
        CheckConsoleInvariants();
        // Only Enter runs commands, so only Enter can touch the rest of the game.
        if (kind < 3 && code == KeyEnter)
            CheckGameInvariants();
    }
    CheckGameInvariants();
    frmCon = nullptr;
    return 0;
}
