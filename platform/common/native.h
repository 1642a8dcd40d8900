// What each implementation gives the shared code of platform/common: the few calls that
// differ from one system to the other, under which the shared code is written once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"

namespace plat {

// ---- Files -------------------------------------------------------------------------------
// At most room bytes of what comes next in the file into `into`; got is 0 at its end.
bool ReadSome(InFile_t& file, char* into, size_t room, size_t& got, std::string& error);
// Where path really lies, every link followed; empty when it cannot be found.
std::string RealPath(const std::string& path);
// Whether path begins with start, as the system compares names (Windows ignores case).
bool SamePathStart(const std::string& path, const std::string& start);

}  // namespace plat
