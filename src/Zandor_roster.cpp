/*
 * Reads a roster text line by line from a position the caller keeps, and tests skin names for path
 * parts.
 */
#include "Zandor_roster.h"

#include <algorithm>

std::string_view NextRosterLine(std::string_view contents, size_t& pos)
{
    constexpr size_t MaxRead = 79;  // an 80-byte line buffer with its terminator
    constexpr std::string_view LineEnds("\n\r\0", 3);
    const std::string_view read = contents.substr(std::min(pos, contents.size()), MaxRead);
    const size_t lineEnd = read.find('\n');
    // The rest of a long line comes as the next: 100 bytes give 79, then 21.
    pos += lineEnd == std::string_view::npos ? read.size() : lineEnd + 1;
    return read.substr(0, read.find_first_of(LineEnds));
}

bool IsSafeSkinName(std::string_view name)
{
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}
