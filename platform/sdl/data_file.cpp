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
}  // namespace

bool ReadDataFileStart(const std::string& path, size_t count, std::vector<uint8_t>& bytes, uint64_t& length,
                       std::string& reason)
{
    bytes.clear();
    length = 0;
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
    length = static_cast<uint64_t>(info.st_size);
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(length, count)));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(reason, "the file cannot be read");
        if (n == 0)
            break;  // the file shrank since it was looked at
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

bool ReadDataFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason)
{
    uint64_t length = 0;
    return ReadDataFileStart(path, MaxDataFileBytes, bytes, length, reason);
}

}  // namespace plat
