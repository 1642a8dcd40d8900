// How the bot roster, Data/Enemies.dat, is read a name a line, and which names may name a
// skin folder: the rules the game's GL unit loads the bots by and the dedicated server
// names its bots by.
#pragma once
#include <cstddef>
#include <string_view>

// The roster name read at pos, which moves on to the next read: at most 79 bytes a read,
// up to and including its LF; the name is what comes before the first LF, CR or NUL.
std::string_view NextRosterLine(std::string_view contents, size_t& pos);
// A name that stays inside the skins folder: no path separator, not "." or "..".
bool IsSafeSkinName(std::string_view name);
