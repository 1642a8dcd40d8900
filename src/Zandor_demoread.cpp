// Reading demo files, a slice at a time or all at once.
#include "Zandor_demoread.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace {

DemoStatus_t TooLarge(const std::string& name)
{
    return DemoError(DemoFault::Unreadable, name, "larger than " + std::to_string(MaxDemoBytes >> 20) + " MB");
}

double NoClock()
{
    return 0;
}

// All of a demo at once.
DemoStatus_t ReadWhole(DemoReader& reader, DemoFile_t& demo)
{
    reader.Continue(std::numeric_limits<double>::infinity(), NoClock);
    if (reader.Status().Ok())
        demo = std::move(reader.Demo());
    return reader.Status();
}

}  // namespace

DemoStatus_t DemoReader::Open(const std::string& path)
{
    namespace fs = std::filesystem;
    *this = DemoReader();
    demo_.name = path;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    uintmax_t size = 0;
    if (status.type() == fs::file_type::not_found)
        Finish(DemoError(DemoFault::Missing, path, "no such file"));
    else if (!fs::is_regular_file(status))
        Finish(DemoError(DemoFault::Unreadable, path, "not a file"));
    else if (size = fs::file_size(path, error); error)
        Finish(DemoError(DemoFault::Unreadable, path, "cannot be read"));
    else if (size > MaxDemoBytes)
        Finish(TooLarge(path));
    else if (file_.open(path, std::ios::binary); !file_.is_open())
        Finish(DemoError(DemoFault::Unreadable, path, "cannot be read"));
    else {
        demo_.bytes.reserve(static_cast<size_t>(size));
        check_.Start();
    }
    return check_.Status();
}

void DemoReader::Use(std::string bytes, const std::string& name)
{
    *this = DemoReader();
    demo_.name = name;
    demo_.bytes = std::move(bytes);
    allRead_ = true;
    check_.Start();
}

bool DemoReader::Continue(double seconds, double (*clock)())
{
    const double start = clock();
    while (!check_.Done()) {
        if (!check_.Next(demo_, allRead_))
            ReadChunk();
        if (!check_.Done() && clock() - start >= seconds)
            return false;
    }
    file_.close();
    return true;
}

// Into the room Open made for the file, which a read beyond would move as a whole; the file
// may have grown since its size was looked at.
void DemoReader::ReadChunk()
{
    const size_t before = demo_.bytes.size();
    const size_t room = demo_.bytes.capacity() - before;
    if (room == 0 && file_.peek() == std::ifstream::traits_type::eof() && !file_.bad()) {
        allRead_ = true;
        return;
    }
    const size_t chunk = room > 0 ? std::min(DemoReadChunk, room) : DemoReadChunk;
    demo_.bytes.resize(before + chunk);
    file_.read(demo_.bytes.data() + before, static_cast<std::streamsize>(chunk));
    demo_.bytes.resize(before + static_cast<size_t>(file_.gcount()));
    allRead_ = file_.eof();
    if (file_.bad() || (!allRead_ && file_.fail()))
        Finish(DemoError(DemoFault::Unreadable, demo_.name, "cannot be read"));
    else if (demo_.bytes.size() > MaxDemoBytes)
        Finish(TooLarge(demo_.name));
}

void DemoReader::Finish(DemoStatus_t status)
{
    check_.Fail(std::move(status));
    file_.close();
}


DemoStatus_t ReadDemoFile(const std::string& path, DemoFile_t& demo)
{
    DemoReader reader;
    return reader.Open(path).Ok() ? ReadWhole(reader, demo) : reader.Status();
}
