// The player's files on Linux: the XDG config folder, and POSIX reads and renames.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

std::string Environment(const char* name)
{
    // Unset and empty variables look the same to the callers, which test only for empty.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// mkdir -p, private to the player as XDG asks of the folders it makes.
bool MakeFolders(const std::string& folder, std::string& error)
{
    // The search starts at 1 so that a leading slash is not taken for a folder: "/a/b" makes "/a",
    // then "/a/b", where cut is npos and the prefix is the whole path.
    for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
        const std::string prefix = folder.substr(0, cut);
        // EEXIST also comes for a plain file of that name; the next mkdir or the caller's open
        // then fails instead.
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Reason("cannot make the folder", prefix);
            return false;
        }
        if (cut == std::string::npos)
            return true;
    }
}

// One write may take only part of the text, so done moves on by what was taken. On failure errno
// is still that of write, for the caller's Reason.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno != EINTR)
            return false;
        if (written > 0)
            done += static_cast<size_t>(written);
    }
    return true;
}

// The rename itself lives in the folder's entry: flushed too, so that it outlasts a crash.
void FlushFolder(const std::string& folder)
{
    // A failure here is not reported: the rename is done and the new text already in place.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

// The first usable variable wins. QUORVEL_CONFIG_DIR is taken as it stands, with no subfolder
// added; a relative XDG_CONFIG_HOME is passed over for HOME. Empty when none of them serves.
std::string UserConfigFolder()
{
    const std::string own = Environment("QUORVEL_CONFIG_DIR");
    if (!own.empty())
        return own;
    const std::string xdg = Environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg + "/quorvel3d";
    const std::string home = Environment("HOME");
    return home.empty() ? std::string() : home + "/.config/quorvel3d";
}

// error is set only for Failed, and text is left empty unless the result is Read.
ReadResult ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error)
{
    text.clear();
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; fstat then turns it away as
    // NotRegular.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        error = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat status = {};
    ReadResult result = ReadResult::Read;
    if (fstat(fd, &status) != 0) {
        error = std::strerror(errno);
        result = ReadResult::Failed;
    } else if (!S_ISREG(status.st_mode)) {
        result = ReadResult::NotRegular;
    } else if (static_cast<unsigned long long>(status.st_size) > limit) {
        result = ReadResult::TooLarge;
    }
    // One byte more than allowed tells a file that grew since fstat.
    char chunk[4096];
    while (result == ReadResult::Read) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            result = ReadResult::Failed;
        } else if (text.size() + static_cast<size_t>(got) > limit) {
            // Checked before the append, so text never exceeds limit. With a limit of 5000 and
            // 4096 bytes held, 904 more fit and 905 are refused.
            result = ReadResult::TooLarge;
        } else {
            text.append(chunk, static_cast<size_t>(got));
        }
    }
    close(fd);
    if (result != ReadResult::Read)
        text.clear();
    return result;
}

// The text goes to a temporary file beside the target, is flushed, and only then renamed over it,
// so that a reader finds either the old text or the new, whole. The same folder matters: rename
// cannot cross file systems.
bool ReplaceFileText(const std::string& path, const std::string& text, std::string& error)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder, error))
        return false;
    // The process id keeps two processes from sharing a temporary file: "a.cfg" in process 4321
    // gives "a.cfg.4321.tmp".
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    // O_TRUNC empties a leftover of that name; O_NOFOLLOW makes the open fail on a symbolic link.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = Reason("cannot create", temporary);
        return false;
    }
    // From here an empty error means success so far, so the caller's old text must go first.
    error.clear();
    if (!WriteAll(fd, text))
        error = Reason("cannot write", temporary);
    else if (fsync(fd) != 0)
        error = Reason("cannot flush", temporary);
    // close comes first in the test so that it runs after a failed write too; the earlier error is
    // kept.
    if (close(fd) != 0 && error.empty())
        error = Reason("cannot write", temporary);
    if (error.empty() && rename(temporary.c_str(), path.c_str()) != 0)
        error = Reason("cannot rename " + temporary + " to", path);
    if (!error.empty()) {
        // Whichever step failed, the file at path has not been replaced.
        unlink(temporary.c_str());
        return false;
    }
    FlushFolder(folder);
    return true;
}

}  // namespace plat
