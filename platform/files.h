// The player's own files: the folder they live in, reading a small file whole, and
// replacing a file so that it is always either the old one or the new one, never half.
#pragma once
#include <cstddef>
#include <string>

namespace plat {

// The folder for the player's settings and what else the game keeps for them, without a
// final separator: QUORVEL_CONFIG_DIR when it is set; otherwise $XDG_CONFIG_HOME/quorvel3d
// (when that is an absolute path) or $HOME/.config/quorvel3d on Linux, and
// %APPDATA%\Quorvel3D on Windows. Empty when the environment names none. It may not exist yet.
std::string UserConfigFolder();

// Makes folder and every missing folder on the way to it, private to the player (0700 on
// Linux, as XDG asks). True when it is there; false, with the reason in error, when not.
bool MakeConfigFolder(const std::string& folder, std::string& error);

enum class ReadResult { Read, Missing, NotRegular, TooLarge, Failed };
// Reads a regular file of at most limit bytes whole into text, and where the file read
// really lies (every link followed) into realPath. Anything else is left unread (a pipe
// or a device never blocks the call); Failed puts the reason into error.
ReadResult ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& realPath,
                         std::string& error);
// Whether realPath, as ReadSmallFile gives it, lies inside folder (whose links are followed too).
bool IsInsideFolder(const std::string& realPath, const std::string& folder);

// Replaces the file at path by text: written to a temporary file in the same folder,
// flushed to the disk, then renamed over path; missing folders on the way are made.
// When path is a symbolic link, the file it leads to is replaced that way, and the link stays.
// False, with the reason in error, when that fails: path is then as it was, and the
// temporary file is gone.
bool ReplaceFileText(const std::string& path, const std::string& text, std::string& error);
// Removes what replacements of path cut short by a crash left: the temporary files of
// games that no longer run, when nothing has them open.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace plat
