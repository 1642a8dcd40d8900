/*
 * Loads the bots' names from a roster file: the whole file is read into memory first, then cut
 * into names, and those IsSafeSkinName refuses are skipped without counting towards limit. When
 * reading fails, names keeps what it held.
 */
#include "Zandor_svroster.h"

#include <fstream>
#include <string_view>

#include "Zandor_roster.h"

bool ReadBotRoster(const std::string& path, size_t limit, std::vector<std::string>& names, std::string& reason)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = "cannot open " + path;
        return false;
    }
    // One byte beyond the limit is asked for: 65536 bytes pass, while a longer file fills the
    // buffer to 65537 and is refused.
    std::string contents(MaxRosterBytes + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<size_t>(file.gcount()));
    if (contents.size() > MaxRosterBytes) {
        reason = path + " is larger than " + std::to_string(MaxRosterBytes) + " bytes";
        return false;
    }
    names.clear();
    for (size_t pos = 0; pos < contents.size() && names.size() < limit;) {
        const std::string_view name = NextRosterLine(contents, pos);
        if (IsSafeSkinName(name))
            names.emplace_back(name);
    }
    return true;
}
