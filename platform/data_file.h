// The game's data files (pictures, sounds, the roster) read whole into memory. Only a
// regular file is read, after following links: a pipe, a device or a folder in a data
// file's place is refused at once, since reading one may wait for ever or never end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// No data file of the game comes near this; what lies beyond it is not read.
constexpr size_t MaxDataFileBytes = size_t{128} << 20;

// The file's bytes, at most MaxDataFileBytes of them. False, with the reason in reason
// (the same words as for a missing file), when the file is missing, is not a regular file,
// or cannot be read.
bool ReadDataFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);
// A judge of a file by its first bytes and its whole length; it throws to refuse the file.
using HeadCheck = std::function<void(const std::vector<uint8_t>& head, uint64_t length)>;
// The same, but once the first headBytes are read, check judges them before the rest is.
bool ReadDataFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason, size_t headBytes,
                  const HeadCheck& check);

}  // namespace plat
