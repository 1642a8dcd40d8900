// Settings and bindings kept between runs: config.cfg in the player's config folder, a file
// of the console's own commands that start-up runs silently and the end of the game writes
// anew when something changed; and files of commands run with exec.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_cmd.h"

inline constexpr char ConfigFileName[] = "config.cfg";
constexpr size_t CommandFileLimit = 64 * 1024;
constexpr int RefusedLinesShown = 5;
// Files that exec each other stop at this depth.
constexpr int MaxExecDepth = 8;
// What exec may run for one line of commands (typed, bound to a key) or for start-up's
// config.cfg, files and run lines counted across every file that line leads to.
constexpr int ExecFileBudget = 64;
constexpr int ExecLineBudget = 65536;

// The player's config folder with a final separator, or empty when the platform names none.
// Whatever else the game keeps for the player (demos, for one) goes below it too.
std::string ConfigFolder();
// A name exec may run: relative, inside the config folder (no "..", no drive, no root).
bool IsConfigFileName(std::string_view name);

// After start-up: runs config.cfg silently (a missing one is no error), naming only the
// refused lines, and remembers what the settings then are. A config.cfg that is there but
// cannot be run (too large, unreadable, not a file) is kept: the game never writes over it.
void ReadConfig();
// The exec command: runs a file of the config folder as ReadConfig runs config.cfg; the
// file's own problems (missing, too large, not a file, lying outside the folder through a
// link) are printed as the command's output.
CommandResult ExecFile(const std::string& name);
// A fresh exec budget, for a line of commands run from outside any file.
void RenewExecBudget();
// config.cfg's text: a command for every setting and binding that differs from its default.
// A value that no line of the file could give back exactly is left out and named in notSaved.
std::string ConfigText(std::vector<std::string>& notSaved);
// The writeconfig command: config.cfg now, with what went wrong in the console.
CommandResult WriteConfigNow();
// At the end of the game: config.cfg again when a setting or binding changed since
// ReadConfig or the last write; what went wrong, or that a refused file is kept, goes to
// standard error.
void WriteConfigIfChanged();
// Forgets what ReadConfig found, as before start-up: nothing is written at the end (tests).
void ForgetConfigRead();
