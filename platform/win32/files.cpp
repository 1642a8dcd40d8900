// Files on Windows: reads that open only files on a disk (a pipe or a device name such as
// CON is refused, a folder does not open), the folder under %APPDATA%, and a replacement
// through MoveFileEx. On Linux they are POSIX's and not SDL's: platform/posix/files.cpp.
#include "files.h"

#include <algorithm>
#include <vector>

#include "internal.h"
#include "native.h"

namespace plat {

namespace {

// Turns the calling thread's last error into text. It has to run right after the call that failed,
// because a later system call can replace the code.
std::string LastError()
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // A code the system has no text for still gives a reason, such as "error 1234"; text is then
    // still null, which LocalFree accepts.
    std::string reason = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages end in a full stop and a line break, so "Access is denied.\r\n" becomes
    // "Access is denied" and can stand inside a longer line.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

std::string Reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + LastError();
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What the handle has open, every link followed, as a plain drive or network path.
std::string FinalPathOf(HANDLE file)
{
    std::vector<char> path(MAX_PATH);
    for (;;) {
        // The returned length leaves out the terminator when the path fits and includes it when it
        // does not, so only a length below the buffer's size means a complete path.
        const DWORD length = GetFinalPathNameByHandleA(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < path.size()) {
            const std::string found(path.data(), length);
            // The prefix for a network path is 8 characters long: \\?\UNC\server\share\a becomes
            // \\server\share\a. A drive path loses only the 4 of \\?\, so \\?\C:\data\a becomes
            // C:\data\a.
            if (found.rfind("\\\\?\\UNC\\", 0) == 0)
                return "\\\\" + found.substr(8);
            return found.rfind("\\\\?\\", 0) == 0 ? found.substr(4) : found;
        }
        path.resize(length);  // the answer is the size it needs
    }
}


// Cuts at the last separator of either kind: data\saves/a.cfg gives data\saves. A bare file name
// gives an empty string, which the callers take as the current folder.
std::string FolderOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The process that named a temporary file prefix + its id + ".tmp"; 0 for any other name.
DWORD WriterOf(const std::string& name, const std::string& prefix)
{
    constexpr size_t SuffixBytes = 4;
    // At least one character must stand between prefix and suffix. With the prefix "a.cfg.", the
    // name "a.cfg.4120.tmp" gives 4120, while "a.cfg.tmp" is too short and gives 0. Case is
    // ignored, as in Windows file names.
    if (name.size() <= prefix.size() + SuffixBytes || _strnicmp(name.c_str(), prefix.c_str(), prefix.size()) != 0 ||
        _stricmp(name.c_str() + name.size() - SuffixBytes, ".tmp") != 0)
        return 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - SuffixBytes);
    // Nine digits at most keep std::stoul from throwing and the value within a DWORD; a longer
    // number counts as a foreign name.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<DWORD>(std::stoul(digits));
}

// Errs towards true: only an id that OpenProcess rejects as invalid, or a process that has ended,
// counts as not running, because the caller deletes files on a false.
bool IsRunning(DWORD process)
{
    const HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
    if (!handle)
        return GetLastError() != ERROR_INVALID_PARAMETER;  // a process of another user is there
    // A process handle becomes signalled when the process ends, so a wait of zero that times out
    // means it still runs. The object can outlive the process while someone holds a handle, so
    // opening it proves nothing.
    const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    CloseHandle(handle);
    return running;
}

// Loops because one WriteFile takes a DWORD count and may write less than asked. On failure the
// last error is still that of WriteFile, for the caller to report; empty text succeeds without a
// write.
bool WriteAll(HANDLE file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr))
            return false;
        done += written;
    }
    return true;
}

}  // namespace

// Folders open only for their name.
std::string RealPath(const std::string& path)
{
    // Asks for no read or write access and shares everything, so a file that others have open can
    // still be resolved.
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    const std::string found = FinalPathOf(file);
    CloseHandle(file);
    return found;
}

// Compares text only, ignoring case: the start C:\data matches C:\DATA\a and also C:\database. A
// path shorter than start does not match, and an empty start matches every path.
bool SamePathStart(const std::string& path, const std::string& start)
{
    return _strnicmp(path.c_str(), start.c_str(), start.size()) == 0;
}

// Looks at the entry itself and not at its target, so a link whose target is gone still counts. A
// path that cannot be queried is no link.
bool IsLink(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Call it straight after the failed operation: the reason comes from the thread's last error.
std::string FailureReason(const std::string& what, const std::string& path)
{
    return Reason(what, path);
}

// An unset variable and an empty one both give an empty string.
std::string Environment(const char* name)
{
    std::vector<char> value(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return {};
        if (length < value.size())
            return std::string(value.data(), length);
        value.resize(length);  // the answer is the size it needs
    }
}

// Empty when APPDATA is not set, so that no path from the drive's root is made up.
std::string SystemConfigFolder()
{
    const std::string appData = Environment("APPDATA");
    return appData.empty() ? std::string() : appData + "\\Quorvel3D";
}

// Every folder on the way; the drive and the server of a path fail to be made and need not be.
bool MakeConfigFolder(const std::string& folder, std::string& error)
{
    // For C:\a\b this tries C: and C:\a, and the last folder is left to the call below. Results
    // are ignored here, since a parent that is really missing makes that last call fail.
    for (size_t cut = folder.find_first_of("\\/"); cut != std::string::npos; cut = folder.find_first_of("\\/", cut + 1))
        CreateDirectoryA(folder.substr(0, cut).c_str(), nullptr);
    // CreateDirectoryA also fails when the folder exists already, which IsFolder turns into
    // success; a plain file of that name does not pass.
    if (CreateDirectoryA(folder.c_str(), nullptr) || IsFolder(folder))
        return true;
    error = Reason("cannot make the folder", folder);
    return false;
}

namespace {
constexpr const char* CannotOpen = "the file cannot be opened";

HANDLE Handle(const InFile_t& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

// The text is the same for each refusal; callers tell the cases apart by the result.
ReadResult Refused(ReadResult result, std::string& error)
{
    error = CannotOpen;
    return result;
}
}  // namespace

ReadResult OpenToRead(const std::string& path, InFile_t& file, std::string& error)
{
    file = {};
    // The attributes are asked for first to tell a missing file and a folder from other failures.
    // If the query fails for another reason, the open below decides.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
        return Refused(ReadResult::Missing, error);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Refused(ReadResult::NotRegular, error);
    // Shares writing, so a file that another program has open for writing can be read; the size
    // stored below is the one at opening.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Refused(ReadResult::Failed, error);
    LARGE_INTEGER size = {};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        return Refused(ReadResult::NotRegular, error);
    }
    file = {reinterpret_cast<intptr_t>(handle), path, static_cast<uint64_t>(size.QuadPart)};
    return ReadResult::Read;
}

// Makes a single read, so got may be less than room, and 0 with a true result means the end of the
// file. The request is capped at 1 GiB to fit a DWORD; got is left alone on failure.
bool ReadSome(InFile_t& file, char* into, size_t room, size_t& got, std::string& error)
{
    DWORD n = 0;
    if (!ReadFile(Handle(file), into, static_cast<DWORD>(std::min<size_t>(room, 1u << 30)), &n, nullptr)) {
        error = LastError();
        return false;
    }
    got = n;
    return true;
}

std::string RealPathOf(const InFile_t& file)
{
    return FinalPathOf(Handle(file));
}

// The handle is set to -1, the value of INVALID_HANDLE_VALUE, so a second call does nothing.
void CloseToRead(InFile_t& file)
{
    if (file.handle != -1)
        CloseHandle(Handle(file));
    file.handle = -1;
}

// Writes the whole text to a temporary file in the same folder, flushes it and only then renames
// it over the target. Until the rename the old file is untouched, so a failed write costs nothing
// but the temporary.
bool WriteBesideAndRename(const std::string& file, const std::string& text, std::string& error)
{
    const std::string folder = FolderOf(file);
    if (!folder.empty() && !MakeConfigFolder(folder, error))
        return false;
    // Opened for nobody else: no other game can delete it as a crash's leftover meanwhile.
    const std::string temporary = file + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    // CREATE_ALWAYS empties a leftover of an earlier process that had the same id.
    const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = Reason("cannot create", temporary);
        return false;
    }
    error.clear();
    // The reason is taken before CloseHandle, which could change the last error.
    if (!WriteAll(handle, text))
        error = Reason("cannot write", temporary);
    else if (!FlushFileBuffers(handle))
        error = Reason("cannot flush", temporary);
    // Must come before the rename: the handle shares nothing, so the move would be refused while
    // it is open.
    CloseHandle(handle);
    if (error.empty() && !MoveFileExA(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = Reason("cannot rename " + temporary + " to", file);
    if (!error.empty()) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

// Deletes what WriteBesideAndRename left behind in processes that ended before their rename. For
// a.cfg it looks at names such as a.cfg.4120.tmp, and keeps those whose writer still runs.
void RemoveStaleTemporariesOf(const std::string& file)
{
    const std::string folder = FolderOf(file);
    const std::string prefix = file.substr(folder.empty() ? 0 : folder.size() + 1) + ".";
    const std::string inFolder = folder.empty() ? std::string() : folder + "\\";
    WIN32_FIND_DATAA found = {};
    const HANDLE listing = FindFirstFileA((inFolder + prefix + "*.tmp").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        // The pattern alone is too loose, as * takes any text; WriterOf gives 0 unless an id
        // stands there.
        const DWORD writer = WriterOf(found.cFileName, prefix);
        if (writer != 0 && writer != GetCurrentProcessId() && !IsRunning(writer) &&
            !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteFileA((inFolder + found.cFileName).c_str());  // refused while it is open
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
}

namespace {

HANDLE Handle(const OwnFile_t& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

// Reads and writes share one file position, so reading, cutting and appending each set it first
// and none relies on where the last one stopped.
bool MoveTo(const OwnFile_t& file, LONGLONG offset, DWORD from)
{
    LARGE_INTEGER distance = {};
    distance.QuadPart = offset;
    return SetFilePointerEx(Handle(file), distance, nullptr, from);
}

// Others may read it, and it may be renamed while open; nobody else writes to it or
// claims it while this handle lives, and the system lets go of it when the process ends.
constexpr DWORD OwnAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD OwnSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

}  // namespace

// CREATE_NEW tests for the name and makes the file in one step, so of two processes only one gets
// it; the other sees Taken.
OwnResult CreateOwnFile(const std::string& path, OwnFile_t& file, std::string& error)
{
    const HANDLE handle = CreateFileA(path.c_str(), OwnAccess, OwnSharing, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Kept before LastError, whose own system calls may replace the code.
        const DWORD code = GetLastError();
        error = LastError();
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? OwnResult::Taken : OwnResult::Failed;
    }
    file = {reinterpret_cast<intptr_t>(handle), path};
    return OwnResult::Done;
}

ClaimResult ClaimFile(const std::string& path, OwnFile_t& file, std::string& error)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        error = LastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ClaimResult::Missing : ClaimResult::Failed;
    }
    // A folder or a link in the file's place is never claimed, so later writes cannot go through a
    // link to another file.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return ClaimResult::Taken;
    const HANDLE handle = CreateFileA(path.c_str(), OwnAccess, OwnSharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = LastError();
        // A sharing violation is what a second claim meets while the first handle lives, since
        // OwnSharing leaves out writing.
        return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ? ClaimResult::Taken : ClaimResult::Failed;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return ClaimResult::Taken;
    }
    file = {reinterpret_cast<intptr_t>(handle), path};
    return ClaimResult::Claimed;
}

// Reads from the start whatever the position was. False with an empty error means the file is
// longer than limit; false with a text means a call failed.
bool ReadOwnFile(OwnFile_t& file, size_t limit, std::string& bytes, std::string& error)
{
    bytes.clear();
    error.clear();
    if (!MoveTo(file, 0, FILE_BEGIN)) {
        error = LastError();
        return false;
    }
    std::vector<char> chunk(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(Handle(file), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            error = LastError();
            return false;
        }
        if (got == 0)
            return true;
        // Checked before appending, so bytes never grows past limit. With a limit of 100, a file
        // of 100 bytes passes and one of 101 does not.
        if (bytes.size() + got > limit)
            return false;
        bytes.append(chunk.data(), got);
    }
}

// SetEndOfFile cuts at the current position, hence the move first. A size beyond the end would
// lengthen the file.
bool CutOwnFile(OwnFile_t& file, uint64_t size, std::string& error)
{
    if (MoveTo(file, static_cast<LONGLONG>(size), FILE_BEGIN) && SetEndOfFile(Handle(file)))
        return true;
    error = LastError();
    return false;
}

// A failure midway can leave part of bytes at the file's end.
bool AppendOwnFile(OwnFile_t& file, std::string_view bytes, std::string& error)
{
    if (MoveTo(file, 0, FILE_END) && WriteAll(Handle(file), std::string(bytes)))
        return true;
    error = LastError();
    return false;
}

// Renames the file while it is still open, which the DELETE access and sharing allow, so nobody
// can claim it in between. On success the file is closed; on failure it stays open under its old
// path.
OwnResult PlaceOwnFile(OwnFile_t& file, const std::string& to, bool replace, std::string& error)
{
    if (!FlushFileBuffers(Handle(file))) {
        error = LastError();
        return OwnResult::Failed;
    }
    // Without replace an existing target makes the move fail, and that comes back as Taken.
    const DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(file.path.c_str(), to.c_str(), how)) {
        const DWORD code = GetLastError();
        error = LastError();
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? OwnResult::Taken : OwnResult::Failed;
    }
    file.path = to;
    CloseOwnFile(file);
    return OwnResult::Done;
}

void CloseOwnFile(OwnFile_t& file)
{
    if (file.handle != -1)
        CloseHandle(Handle(file));
    file.handle = -1;
}

void RemoveOwnFile(OwnFile_t& file)
{
    // Remembered before closing resets the handle. A file already closed or placed is not deleted,
    // which protects the finished file that path names after PlaceOwnFile.
    const bool open = file.handle != -1;
    CloseOwnFile(file);
    if (open)
        DeleteFileA(file.path.c_str());
}

// Identifies a file by volume, index, size and last write time. It asks only for attributes and
// shares everything, so it works on a file claimed by ClaimFile; a link gives its own stamp and
// not its target's.
FileStamp_t StampOf(const std::string& path)
{
    const HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    // The file exists but its details are unknown: only the first field is set.
    if (!known)
        return {true};
    // Joins two 32-bit halves; high 1 and low 5 give 4294967301. The cast comes before the shift,
    // which would otherwise be by the full width of a DWORD.
    const auto wide = [](DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; };
    return {true, info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
            wide(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<int64_t>(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

}  // namespace plat
