// Reading files whole or in part, and replacing them, over each system's open, read and rename.
#include <algorithm>

#include "application.h"
#include "files.h"
#include "native.h"

namespace plat {

namespace {
// What a read asks of the system at most beyond the size the file had when opened.
constexpr size_t GrowthChunkBytes = 4096;
}  // namespace

bool ReadMore(InFile_t& file, std::string& bytes, size_t upTo, std::string& error)
{
    size_t got = bytes.size();
    while (got < upTo) {
        const size_t expected = got < file.size ? static_cast<size_t>(file.size - got) : GrowthChunkBytes;
        bytes.resize(got + std::min(upTo - got, expected));
        size_t n = 0;
        if (!ReadSome(file, bytes.data() + got, bytes.size() - got, n, error)) {
            bytes.resize(got);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

namespace {
// Opens path and reads its first upTo bytes; the file stays open for the caller to close.
ReadResult OpenAndRead(const std::string& path, size_t upTo, InFile_t& file, std::string& bytes,
                       std::string& error)
{
    bytes.clear();
    const ReadResult opened = OpenToRead(path, file, error);
    if (opened != ReadResult::Read)
        return opened;
    if (ReadMore(file, bytes, upTo, error))
        return ReadResult::Read;
    bytes.clear();
    return ReadResult::Failed;
}
}  // namespace

ReadResult ReadFileStart(const std::string& path, size_t limit, std::string& bytes, std::string& error)
{
    InFile_t file;
    const InFileCloser closer{file};
    return OpenAndRead(path, limit, file, bytes, error);
}

ReadResult ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& realPath,
                         std::string& error)
{
    realPath.clear();
    InFile_t file;
    const InFileCloser closer{file};
    // One byte more than allowed tells a file that grew since it was opened.
    const ReadResult result = OpenAndRead(path, limit + 1, file, bytes, error);
    if (result != ReadResult::Read)
        return result;
    if (bytes.size() > limit) {
        bytes.clear();
        error = "the file is larger than " + std::to_string(limit) + " bytes";
        return ReadResult::TooLarge;
    }
    realPath = RealPathOf(file);
    return ReadResult::Read;
}

namespace {
// The file a replacement of path writes: the target of a link, path itself otherwise.
// Empty, with the reason, when path is a link that leads nowhere.
std::string ReplacedFile(const std::string& path, std::string& error)
{
    if (!IsLink(path))
        return path;
    const std::string target = RealPath(path);
    if (target.empty())
        error = FailureReason("cannot follow the link", path);
    return target;
}
}  // namespace

std::string UserConfigFolder()
{
    const std::string own = Environment("QUORVEL_CONFIG_DIR");
    return own.empty() ? SystemConfigFolder() : own;
}

bool ReplaceFileText(const std::string& path, const std::string& text, std::string& error)
{
    const std::string file = ReplacedFile(path, error);
    return !file.empty() && WriteBesideAndRename(file, text, error);
}

void RemoveStaleTemporaries(const std::string& path)
{
    std::string ignored;
    const std::string file = ReplacedFile(path, ignored);
    if (!file.empty())
        RemoveStaleTemporariesOf(file);
}

bool IsInsideFolder(const std::string& realPath, const std::string& folder)
{
    std::string inside = RealPath(folder);
    if (inside.empty())
        return false;
    if (inside.back() != PathSeparator)
        inside += PathSeparator;
    return realPath.size() > inside.size() && SamePathStart(realPath, inside);
}

}  // namespace plat
