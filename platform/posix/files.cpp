// Files through POSIX calls: the XDG config folder, reads that look at the path before
// opening it (opening a pipe waits for a writer, opening a device may act on it) and at
// what was opened once more, in case the path changed in between; renames flushed to the disk.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "native.h"

namespace plat {

namespace {

// Reads errno, so it has to be called right after the call that failed, before a close or unlink
// can change it.
std::string Reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// What the descriptor has open, as the kernel names it; the path's own resolution without /proc.
std::string RealPathOf(int fd, const std::string& path)
{
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(proc.c_str(), link, sizeof link);
    // readlink adds no final zero, and a full buffer may mean a cut name. What has no path, such
    // as a pipe, reads as a name without a leading slash.
    if (length > 0 && static_cast<size_t>(length) < sizeof link && link[0] == '/')
        return std::string(link, static_cast<size_t>(length));
    return RealPath(path);
}


// The process that named a temporary file prefix + PID + ".tmp"; 0 for any other name.
pid_t WriterOf(const std::string& name, const std::string& prefix)
{
    constexpr std::string_view Suffix = ".tmp";
    // The length test demands at least one character between prefix and suffix. With the prefix
    // "a.cfg.", the name "a.cfg.1234.tmp" gives 1234.
    if (name.size() <= prefix.size() + Suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - Suffix.size());
    // Nine digits at most keep the number within 32 bits, so stol cannot throw for its range.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(digits));
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a.cfg" gives ".", "/a.cfg" gives "/" and "/x/a.cfg" gives "/x".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// One write may take only part of the text, so it goes on from done; an interrupted call is
// repeated. On failure errno is left for the caller's message.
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
    // No failure is reported from here, since the rename has already taken effect.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

// Empty when the path cannot be resolved, for instance because nothing is there. realpath
// allocates its result, which is freed here once copied.
std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    const std::string found = real ? real : "";
    std::free(real);
    return found;
}

// Compares characters only and gives separators no special meaning: "/a/bc" starts with "/a/b".
bool SamePathStart(const std::string& path, const std::string& start)
{
    return path.compare(0, start.size(), start) == 0;
}

// lstat looks at the link itself, so a link that leads nowhere counts too; a missing path is no
// link.
bool IsLink(const std::string& path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string FailureReason(const std::string& what, const std::string& path)
{
    return Reason(what, path);
}

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string SystemConfigFolder()
{
    const std::string xdg = Environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg + "/quorvel3d";
    const std::string home = Environment("HOME");
    return home.empty() ? std::string() : home + "/.config/quorvel3d";
}

bool MakeConfigFolder(const std::string& folder, std::string& error)
{
    // The search starts at 1 to pass over the root's slash: "/a/b" makes "/a", then "/a/b". In the
    // last round cut is npos, prefix is the whole folder, and the loop returns before cut + 1
    // could wrap to 0.
    for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
        const std::string prefix = folder.substr(0, cut);
        // Making the folder without first asking whether it exists lets two games do so at once:
        // the later one gets EEXIST and goes on. Mode 0700 applies to new folders only.
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Reason("cannot make the folder", prefix);
            return false;
        }
        if (cut == std::string::npos)
            return true;
    }
}

namespace {
constexpr const char* NotAFile = "the file cannot be opened";

int Descriptor(const InFile_t& file)
{
    return static_cast<int>(file.handle);
}

ReadResult Refused(const char* reason, std::string& error)
{
    error = reason;
    return ReadResult::NotRegular;
}

ReadResult OpenFailed(std::string& error)
{
    // ENOTDIR means that a part of the way is not a folder, so the file cannot exist either.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    error = std::strerror(errno);
    return missing ? ReadResult::Missing : ReadResult::Failed;
}
}  // namespace

ReadResult OpenToRead(const std::string& path, InFile_t& file, std::string& error)
{
    // Cleared first, so that after any refusal the handle is -1 and closing it does nothing.
    file = {};
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        return OpenFailed(error);
    if (!S_ISREG(status.st_mode))
        return Refused(NotAFile, error);
    // Should the path have become a pipe since the stat, O_NONBLOCK keeps the open from waiting
    // for a writer; O_NOCTTY keeps a terminal from becoming the process's own.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return OpenFailed(error);
    // Fills status again from the open file, so the size stored below belongs to what will be read
    // and not to what the path named earlier.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return Refused(NotAFile, error);
    }
    file = {fd, path, static_cast<uint64_t>(status.st_size)};
    return ReadResult::Read;
}

// Makes one successful read, which may give less than room. True with got at 0 is the end of the
// file (or a room of 0), so a caller wanting more has to call again.
bool ReadSome(InFile_t& file, char* into, size_t room, size_t& got, std::string& error)
{
    for (;;) {
        const ssize_t n = read(Descriptor(file), into, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        got = static_cast<size_t>(n);
        return true;
    }
}

std::string RealPathOf(const InFile_t& file)
{
    return RealPathOf(Descriptor(file), file.path);
}

void CloseToRead(InFile_t& file)
{
    if (file.handle >= 0)
        close(Descriptor(file));
    file.handle = -1;
}

// The old file stays whole until the rename, which swaps the names in one step. The temporary lies
// in the same folder because rename cannot cross file systems. The text is flushed before the
// rename; otherwise a crash could leave the new name on a file whose contents never reached the
// disk.
bool WriteBesideAndRename(const std::string& file, const std::string& text, std::string& error)
{
    const std::string folder = FolderOf(file);
    if (folder != "." && folder != "/" && !MakeConfigFolder(folder, error))
        return false;
    // WriterOf reads the PID back out of this name, so the two must keep the same form.
    const std::string temporary = file + "." + std::to_string(getpid()) + ".tmp";
    // O_TRUNC reuses a leftover of an earlier process that had the same PID, and O_NOFOLLOW
    // refuses a link in its place.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = Reason("cannot create", temporary);
        return false;
    }
    // Held while it is written, so that no other game takes it for a crash's leftover.
    flock(fd, LOCK_EX);
    // From here an empty error means that all went well so far, and each later step depends on it.
    error.clear();
    if (!WriteAll(fd, text))
        error = Reason("cannot write", temporary);
    else if (fsync(fd) != 0)
        error = Reason("cannot flush", temporary);
    // Closes whatever happened before, but an earlier reason is kept over this one.
    if (close(fd) != 0 && error.empty())
        error = Reason("cannot write", temporary);
    if (error.empty() && rename(temporary.c_str(), file.c_str()) != 0)
        error = Reason("cannot rename " + temporary + " to", file);
    if (!error.empty()) {
        unlink(temporary.c_str());
        return false;
    }
    FlushFolder(folder);
    return true;
}

void RemoveStaleTemporariesOf(const std::string& file)
{
    const std::string folder = FolderOf(file);
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is taken. "/x/a.cfg"
    // gives "a.cfg.".
    const std::string prefix = file.substr(file.rfind('/') + 1) + ".";
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const pid_t writer = WriterOf(name, prefix);
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves it
        // gone: EPERM means it runs under another user. Values of 0 or less are sorted out first,
        // since kill would take them for process groups.
        if (writer <= 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const std::string stale = folder + "/" + name;
        const int fd = open(stale.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        struct stat status = {};
        if (fd < 0)
            continue;
        // The PID can mislead, as when the writer runs in another PID namespace; the lock that a
        // writer holds is then what saves its file. The test must not wait, hence LOCK_NB.
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(stale.c_str());
        close(fd);
    }
    closedir(listing);
}

namespace {

int Descriptor(const OwnFile_t& file)
{
    return static_cast<int>(file.handle);
}

// The lock is what other games see: it goes with the process, however that ends.
bool Hold(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// rename that never replaces; link and unlink where the file system lacks that.
int RenameNoReplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS say that the file system or the kernel lacks the call. Any other error,
    // EEXIST above all, goes back in errno. link also fails with EEXIST when the name is in use,
    // so the second way does not replace either.
    if ((errno != EINVAL && errno != ENOSYS) || link(from, to) != 0)
        return -1;
    unlink(from);
    return 0;
}

}  // namespace

OwnResult CreateOwnFile(const std::string& path, OwnFile_t& file, std::string& error)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return errno == EEXIST ? OwnResult::Taken : OwnResult::Failed;
    }
    // Between the open and the lock another game may have claimed the new file. It is that game's
    // then, so it is closed but not removed.
    if (!Hold(fd)) {
        close(fd);
        return OwnResult::Taken;
    }
    file = {fd, path};
    return OwnResult::Done;
}

ClaimResult ClaimFile(const std::string& path, OwnFile_t& file, std::string& error)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        if (errno == ENOENT)
            return ClaimResult::Missing;
        // With these flags ELOOP comes from a link, EISDIR from a folder and ENXIO from, say, a
        // socket: something is there, but no file to claim.
        return errno == ELOOP || errno == ENXIO || errno == EISDIR ? ClaimResult::Taken : ClaimResult::Failed;
    }
    struct stat status = {};
    // The lock is tried last, on a file known to be regular. Closing the descriptor on refusal
    // leaves the holder's lock alone, as flock belongs to each open separately.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !Hold(fd)) {
        close(fd);
        return ClaimResult::Taken;
    }
    file = {fd, path};
    return ClaimResult::Claimed;
}

bool ReadOwnFile(OwnFile_t& file, size_t limit, std::string& bytes, std::string& error)
{
    bytes.clear();
    error.clear();
    char chunk[1 << 16];
    // pread takes its own offset, so reading neither depends on the file's position nor moves it.
    for (off_t at = 0;;) {
        const ssize_t got = pread(Descriptor(file), chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        // Tested before appending, so bytes never outgrows limit. A file of exactly limit bytes
        // passes, because the next read gives 0. The empty error tells this refusal from a failed
        // read.
        if (bytes.size() + static_cast<size_t>(got) > limit)
            return false;
        bytes.append(chunk, static_cast<size_t>(got));
        at += got;
    }
}

bool CutOwnFile(OwnFile_t& file, uint64_t size, std::string& error)
{
    // ftruncate does not move the position, so the seek has to follow; otherwise a later write
    // could start beyond the new end and leave a gap of zeros.
    if (ftruncate(Descriptor(file), static_cast<off_t>(size)) == 0 &&
        lseek(Descriptor(file), static_cast<off_t>(size), SEEK_SET) >= 0)
        return true;
    error = std::strerror(errno);
    return false;
}

bool AppendOwnFile(OwnFile_t& file, std::string_view bytes, std::string& error)
{
    // A failure midway leaves the part already written in the file; a caller that knows the
    // earlier length can take it off with CutOwnFile.
    if (lseek(Descriptor(file), 0, SEEK_END) >= 0 && WriteAll(Descriptor(file), std::string(bytes)))
        return true;
    error = std::strerror(errno);
    return false;
}

OwnResult PlaceOwnFile(OwnFile_t& file, const std::string& to, bool replace, std::string& error)
{
    // Flushed under the old name first, so that the new name does not come to stand for contents a
    // crash could lose.
    if (fsync(Descriptor(file)) != 0) {
        error = std::strerror(errno);
        return OwnResult::Failed;
    }
    const int renamed = replace ? rename(file.path.c_str(), to.c_str()) : RenameNoReplace(file.path.c_str(), to.c_str());
    // On failure the file stays open and locked with its path unchanged, which is what allows
    // another try under a different name.
    if (renamed != 0) {
        error = std::strerror(errno);
        return errno == EEXIST ? OwnResult::Taken : OwnResult::Failed;
    }
    FlushFolder(FolderOf(to));
    file.path = to;
    CloseOwnFile(file);
    return OwnResult::Done;
}

void CloseOwnFile(OwnFile_t& file)
{
    if (file.handle >= 0)
        close(Descriptor(file));
    file.handle = -1;
}

void RemoveOwnFile(OwnFile_t& file)
{
    // Removed while the lock is still held, so no other game can claim it in between. After a
    // successful PlaceOwnFile the handle is -1, and the placed file is left alone.
    if (file.handle >= 0)
        unlink(file.path.c_str());
    CloseOwnFile(file);
}

FileStamp_t StampOf(const std::string& path)
{
    struct stat status = {};
    // Stamps a link itself, not what it leads to. Any failure gives the default stamp, the same as
    // for a missing file.
    if (lstat(path.c_str(), &status) != 0)
        return {};
    return {true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            static_cast<uint64_t>(status.st_size),
            static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

}  // namespace plat
