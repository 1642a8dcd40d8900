// Data files through POSIX calls: the path is looked at before it is opened (opening a
// pipe waits for a writer, opening a device may act on it), and what was opened is looked
// at once more, in case the path changed in between.
#include "data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plat {

namespace {
constexpr const char* NotAFile = "the file cannot be opened";

struct FileCloser {
    int fd;
    ~FileCloser() { close(fd); }
};

bool Fail(std::string& reason, const char* text)
{
    reason = text;
    return false;
}

// Fills bytes from got on, up to its size or the file's end (it may have shrunk since it
// was looked at); bytes is then got long.
bool ReadInto(int fd, std::vector<uint8_t>& bytes, size_t& got, std::string& reason)
{
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(reason, "the file cannot be read");
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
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
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        return Fail(reason, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return Fail(reason, NotAFile);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(reason, std::strerror(errno));
    const FileCloser closer{fd};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Fail(reason, NotAFile);
    const size_t whole = std::min(static_cast<size_t>(info.st_size), MaxDataFileBytes);
    size_t got = 0;
    if (check) {
        bytes.resize(std::min(whole, headBytes));
        if (!ReadInto(fd, bytes, got, reason))
            return false;
        check(bytes, static_cast<uint64_t>(info.st_size));
    }
    bytes.resize(whole);
    return ReadInto(fd, bytes, got, reason);
}

}  // namespace plat
