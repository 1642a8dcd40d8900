#include "Zandor_svroster.h"

#include <fstream>
#include <string_view>

namespace {

constexpr size_t MaxRead = 79;  // the game's 80-byte line buffer with its terminator

bool StaysInSkinsFolder(std::string_view name)
{
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

bool ReadBotRoster(const std::string& path, size_t limit, std::vector<std::string>& names, std::string& reason)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = "cannot open " + path;
        return false;
    }
    std::string contents(MaxRosterBytes + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<size_t>(file.gcount()));
    if (contents.size() > MaxRosterBytes) {
        reason = path + " is larger than " + std::to_string(MaxRosterBytes) + " bytes";
        return false;
    }
    constexpr std::string_view LineEnds("\n\r\0", 3);
    names.clear();
    for (size_t pos = 0; pos < contents.size() && names.size() < limit;) {
        const std::string_view read = std::string_view(contents).substr(pos, MaxRead);
        const size_t lineEnd = read.find('\n');
        pos += lineEnd == std::string_view::npos ? read.size() : lineEnd + 1;
        const std::string_view name = read.substr(0, read.find_first_of(LineEnds));
        if (StaysInSkinsFolder(name))
            names.emplace_back(name);
    }
    return true;
}
