// Arbitrary bytes as the roster file Enemies.dat. The reader takes at most 79 bytes a
// read, a read ending after its LF, and names the bot by what comes before the first LF,
// CR or NUL; a name accepted for a skin folder must stay inside the skins folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_roster.h"
#include "fuzz_game.h"

namespace {

// The same rule told the slow way, one byte at a time.
std::vector<std::string> ExpectedNames(std::string_view file)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < file.size()) {
        std::string read;
        while (pos < file.size() && read.size() < 79) {
            read += file[pos++];
            if (read.back() == '\n')
                break;
        }
        size_t end = 0;
        while (end < read.size() && read[end] != '\n' && read[end] != '\r' && read[end] != '\0')
            ++end;
        names.push_back(read.substr(0, end));
    }
    return names;
}

bool StaysInFolder(const std::string& name)
{
    return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    for (size_t pos = 0; pos < file.size();)
        names.emplace_back(NextRosterLine(file, pos));
    if (names != ExpectedNames(file))
        FuzzFail("the roster's names differ from its lines");
    for (const std::string& name : names)
        if (IsSafeSkinName(name) && !StaysInFolder(name))
            FuzzFail("a name that leaves the skins folder was accepted");
    return 0;
}
