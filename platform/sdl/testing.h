// Internals of the SDL layer that the platform tests reach directly.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// UTF-8 text in the Windows-1252 code page; characters the code page lacks are dropped.
std::string Windows1252FromUtf8(std::string_view utf8);

}  // namespace plat
