// Files: reading any of them (the game's data, the player's settings, demos), the folder
// the player's own live in, replacing a file so that it is always either the old one or
// the new one, never half, and files the game writes as it goes (demos) that no other
// game shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// ---- Reading ---------------------------------------------------------------------------
// Only a regular file is read, after following links: a pipe, a device or a folder in its
// place is refused at once (NotRegular), since reading one may wait for ever or never end.
// Whatever the result but Read, error gets the reason in words for the player.
enum class ReadResult { Read, Missing, NotRegular, TooLarge, Failed };

// A file open to read from its start on.
struct InFile_t {
    intptr_t handle = -1;  // the system's; -1 when closed
    std::string path;
    uint64_t size = 0;  // as it was when opened
};
ReadResult OpenToRead(const std::string& path, InFile_t& file, std::string& error);
// Appends to bytes what comes next in the file, until bytes holds upTo bytes or the file
// ends (bytes is then shorter). False, with the reason, when the file cannot be read.
bool ReadMore(InFile_t& file, std::string& bytes, size_t upTo, std::string& error);
// Where the open file really lies, every link followed.
std::string RealPathOf(const InFile_t& file);
// Closing a closed one does nothing.
void CloseToRead(InFile_t& file);
// Closes the file when it goes out of scope, whatever way.
struct InFileCloser {
    InFile_t& file;
    ~InFileCloser() { CloseToRead(file); }
};

// The file's first limit bytes (all of it when it is shorter).
ReadResult ReadFileStart(const std::string& path, size_t limit, std::string& bytes, std::string& error);
// The whole file when it is at most limit bytes (TooLarge beyond, also when it grew while
// read), and where it really lies (see RealPathOf).
ReadResult ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& realPath,
                         std::string& error);
// Whether realPath, as RealPathOf gives it, lies inside folder (whose links are followed too).
bool IsInsideFolder(const std::string& realPath, const std::string& folder);

// No data file of the game (a picture, a sound, the roster) comes near this; what lies
// beyond it is not read.
constexpr size_t MaxDataFileBytes = size_t{128} << 20;

// ---- The player's own files ------------------------------------------------------------
// The folder for the player's settings and what else the game keeps for them, without a
// final separator: QUORVEL_CONFIG_DIR when it is set; otherwise $XDG_CONFIG_HOME/quorvel3d
// (when that is an absolute path) or $HOME/.config/quorvel3d on Linux, and
// %APPDATA%\Quorvel3D on Windows. Empty when the environment names none. It may not exist yet.
std::string UserConfigFolder();

// Makes folder and every missing folder on the way to it, private to the player (0700 on
// Linux, as XDG asks). True when it is there; false, with the reason in error, when not.
bool MakeConfigFolder(const std::string& folder, std::string& error);

// Replaces the file at path by text: written to a temporary file in the same folder,
// flushed to the disk, then renamed over path; missing folders on the way are made.
// When path is a symbolic link, the file it leads to is replaced that way, and the link stays.
// False, with the reason in error, when that fails: path is then as it was, and the
// temporary file is gone.
bool ReplaceFileText(const std::string& path, const std::string& text, std::string& error);
// Removes what replacements of path cut short by a crash left: the temporary files of
// games that no longer run, when nothing has them open.
void RemoveStaleTemporaries(const std::string& path);

// ---- Files of this game's own --------------------------------------------------------
// A file one running game alone has open: while it is, no other game can claim it, and a
// game that ends in any way (a crash, a kill) lets go of it. In the calls below, error
// gets the system's reason alone.
struct OwnFile_t {
    intptr_t handle = -1;  // the system's; -1 when closed
    std::string path;
};

enum class OwnResult { Done, Taken, Failed };
// A new empty file at path, made exclusively: whatever is already there (a file, a link,
// a pipe) is left alone, and the answer is Taken.
OwnResult CreateOwnFile(const std::string& path, OwnFile_t& file, std::string& error);
// A regular file at path (not a link, pipe or folder) that no running game has as its
// own, opened to read and write as this game's own. Taken when a game holds it, or when
// nothing regular is there (Missing for nothing at all).
enum class ClaimResult { Claimed, Missing, Taken, Failed };
ClaimResult ClaimFile(const std::string& path, OwnFile_t& file, std::string& error);
// The whole file from its start, when it is at most limit bytes (false beyond, with
// error empty).
bool ReadOwnFile(OwnFile_t& file, size_t limit, std::string& bytes, std::string& error);
// The file cut to its first size bytes; what is written next follows them.
bool CutOwnFile(OwnFile_t& file, uint64_t size, std::string& error);
// All of bytes at the end of the file. A short write is a failure like any other.
bool AppendOwnFile(OwnFile_t& file, std::string_view bytes, std::string& error);
// Flushes the file to the disk and renames it to `to`, then closes it. Without replace, a
// file at `to` stays as it is and the answer is Taken: the file is still at its own path,
// and may be placed again under another name. The check and the rename are one step.
OwnResult PlaceOwnFile(OwnFile_t& file, const std::string& to, bool replace, std::string& error);
// Closes the file and leaves it where it is; RemoveOwnFile removes it first.
void CloseOwnFile(OwnFile_t& file);
void RemoveOwnFile(OwnFile_t& file);

// What tells the file at a path apart: equal stamps are the same file, unchanged (or
// nothing there both times).
struct FileStamp_t {
    bool exists = false;
    uint64_t volume = 0, index = 0, size = 0;
    int64_t modified = 0;
    bool operator==(const FileStamp_t&) const = default;
};
FileStamp_t StampOf(const std::string& path);

}  // namespace plat
