// The player's files on Windows: the folder under %APPDATA%, reads that open only disk
// files, and a replacement through MoveFileEx.
#include "files.h"

#include <algorithm>
#include <vector>

#include "internal.h"

namespace plat {

namespace {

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

std::string LastError()
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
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

std::string UserConfigFolder()
{
    const std::string own = Environment("QUORVEL_CONFIG_DIR");
    if (!own.empty())
        return own;
    const std::string appData = Environment("APPDATA");
    return appData.empty() ? std::string() : appData + "\\Quorvel3D";
}

bool MakeConfigFolder(const std::string& folder, std::string& error)
{
    for (size_t cut = folder.find_first_of("\\/"); cut != std::string::npos; cut = folder.find_first_of("\\/", cut + 1))
        CreateDirectoryA(folder.substr(0, cut).c_str(), nullptr);
    if (CreateDirectoryA(folder.c_str(), nullptr) || IsFolder(folder))
        return true;
    error = Reason("cannot make the folder", folder);
    return false;
}

ReadResult ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error)
{
    text.clear();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return ReadResult::Missing;
        error = LastError();
        return ReadResult::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ReadResult::NotRegular;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastError();
        return ReadResult::Failed;
    }
    ReadResult result = ReadResult::Read;
    LARGE_INTEGER size = {};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result = ReadResult::NotRegular;
    } else if (!GetFileSizeEx(file, &size)) {
        error = LastError();
        result = ReadResult::Failed;
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        result = ReadResult::TooLarge;
    }
    // One byte more than allowed tells a file that grew since its size was asked.
    char chunk[4096];
    while (result == ReadResult::Read) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            error = LastError();
            result = ReadResult::Failed;
        } else if (got == 0) {
            break;
        } else if (text.size() + got > limit) {
            result = ReadResult::TooLarge;
        } else {
            text.append(chunk, got);
        }
    }
    CloseHandle(file);
    if (result != ReadResult::Read)
        text.clear();
    return result;
}

bool ReplaceFileText(const std::string& path, const std::string& text, std::string& error)
{
    const size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos && !MakeConfigFolder(path.substr(0, separator), error))
        return false;
    const std::string temporary = path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = Reason("cannot create", temporary);
        return false;
    }
    error.clear();
    if (!WriteAll(file, text))
        error = Reason("cannot write", temporary);
    else if (!FlushFileBuffers(file))
        error = Reason("cannot flush", temporary);
    CloseHandle(file);
    if (error.empty() && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = Reason("cannot rename " + temporary + " to", path);
    if (!error.empty()) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

namespace {

HANDLE Handle(const OwnFile_t& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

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

OwnResult CreateOwnFile(const std::string& path, OwnFile_t& file, std::string& error)
{
    const HANDLE handle = CreateFileA(path.c_str(), OwnAccess, OwnSharing, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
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
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return ClaimResult::Taken;
    const HANDLE handle = CreateFileA(path.c_str(), OwnAccess, OwnSharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = LastError();
        return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ? ClaimResult::Taken : ClaimResult::Failed;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return ClaimResult::Taken;
    }
    file = {reinterpret_cast<intptr_t>(handle), path};
    return ClaimResult::Claimed;
}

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
        if (bytes.size() + got > limit)
            return false;
        bytes.append(chunk.data(), got);
    }
}

bool CutOwnFile(OwnFile_t& file, uint64_t size, std::string& error)
{
    if (MoveTo(file, static_cast<LONGLONG>(size), FILE_BEGIN) && SetEndOfFile(Handle(file)))
        return true;
    error = LastError();
    return false;
}

bool AppendOwnFile(OwnFile_t& file, std::string_view bytes, std::string& error)
{
    if (MoveTo(file, 0, FILE_END) && WriteAll(Handle(file), std::string(bytes)))
        return true;
    error = LastError();
    return false;
}

OwnResult PlaceOwnFile(OwnFile_t& file, const std::string& to, bool replace, std::string& error)
{
    if (!FlushFileBuffers(Handle(file))) {
        error = LastError();
        return OwnResult::Failed;
    }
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
    const bool open = file.handle != -1;
    CloseOwnFile(file);
    if (open)
        DeleteFileA(file.path.c_str());
}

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
    if (!known)
        return {true};
    const auto wide = [](DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; };
    return {true, info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
            wide(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<int64_t>(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

}  // namespace plat
