// The bots' names for the dedicated server: the game's roster file, Data/Enemies.dat, read
// by the game's own roster rules (Zandor_roster), names that would lead out of the skins
// folder left out, without the game's GL unit, which reads it with the skins.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A roster larger than this is not read.
constexpr size_t MaxRosterBytes = 64 * 1024;

// The names in the roster at path, at most limit; false, with the reason, when the file
// cannot be read.
bool ReadBotRoster(const std::string& path, size_t limit, std::vector<std::string>& names, std::string& reason);
