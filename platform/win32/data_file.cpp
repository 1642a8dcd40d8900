// Data files through the Win32 file calls: only a file on a disk is read, so that a pipe
// or a device name such as CON in a data file's place is refused (a folder does not open).
#include "data_file.h"

#include <algorithm>
#include <memory>

#include "internal.h"

namespace plat {

namespace {
constexpr const char* CannotOpen = "the file cannot be opened";

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// Fills bytes from got on, up to its size or the file's end (it may have shrunk since it
// was opened); bytes is then got long.
bool ReadInto(HANDLE file, std::vector<uint8_t>& bytes, size_t& got, std::string& reason)
{
    while (got < bytes.size()) {
        DWORD n = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 30));
        if (!ReadFile(file, bytes.data() + got, wanted, &n, nullptr)) {
            reason = "the file cannot be read";
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}
}  // namespace

bool ReadDataFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason)
{
    return ReadDataFile(path, bytes, reason, 0, nullptr);
}

bool ReadDataFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason, size_t headBytes,
                  const HeadCheck& check)
{
    bytes.clear();
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = CannotOpen;
        return false;
    }
    const std::unique_ptr<void, HandleCloser> closer(file);
    BY_HANDLE_FILE_INFORMATION info = {};
    LARGE_INTEGER size = {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file, &size)) {
        reason = CannotOpen;
        return false;
    }
    const size_t whole = std::min(static_cast<size_t>(size.QuadPart), MaxDataFileBytes);
    size_t got = 0;
    if (check) {
        bytes.resize(std::min(whole, headBytes));
        if (!ReadInto(file, bytes, got, reason))
            return false;
        check(bytes, static_cast<uint64_t>(size.QuadPart));
    }
    bytes.resize(whole);
    return ReadInto(file, bytes, got, reason);
}

}  // namespace plat
