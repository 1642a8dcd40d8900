// Reading demo files, a slice at a time or all at once.
#include "Zandor_demoread.h"

#include <algorithm>
#include <limits>
#include <memory>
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
    *this = DemoReader();
    demo_.name = path;
    auto file = std::unique_ptr<plat::InFile_t, Closer>(new plat::InFile_t);
    std::string error;
    switch (plat::OpenToRead(path, *file, error)) {
    case plat::ReadResult::Read:
        if (file->size > MaxDemoBytes) {
            Finish(TooLarge(path));
            break;
        }
        demo_.bytes.reserve(static_cast<size_t>(file->size));
        file_ = std::move(file);
        check_.Start();
        break;
    case plat::ReadResult::Missing: Finish(DemoError(DemoFault::Missing, path, "no such file")); break;
    case plat::ReadResult::NotRegular: Finish(DemoError(DemoFault::Unreadable, path, "not a file")); break;
    case plat::ReadResult::TooLarge:
    case plat::ReadResult::Failed: Finish(DemoError(DemoFault::Unreadable, path, "cannot be read")); break;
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
    file_.reset();
    return true;
}

// Into the room Open made for the file, which a read beyond would move as a whole; the file
// may have grown since its size was looked at.
void DemoReader::ReadChunk()
{
    const size_t before = demo_.bytes.size();
    const size_t room = demo_.bytes.capacity() - before;
    // Past that room more is read apart: the bytes move only if the file has grown.
    std::string more, error;
    std::string& into = room > 0 ? demo_.bytes : more;
    const size_t upTo = room > 0 ? before + std::min(DemoReadChunk, room) : DemoReadChunk;
    const bool read = plat::ReadMore(*file_, into, upTo, error);
    allRead_ = into.size() < upTo;
    demo_.bytes += more;
    if (!read)
        Finish(DemoError(DemoFault::Unreadable, demo_.name, "cannot be read"));
    else if (demo_.bytes.size() > MaxDemoBytes)
        Finish(TooLarge(demo_.name));
}

void DemoReader::Finish(DemoStatus_t status)
{
    check_.Fail(std::move(status));
    file_.reset();
}

void DemoReader::Closer::operator()(plat::InFile_t* file) const
{
    plat::CloseToRead(*file);
    delete file;
}


DemoStatus_t ReadDemoFile(const std::string& path, DemoFile_t& demo)
{
    DemoReader reader;
    return reader.Open(path).Ok() ? ReadWhole(reader, demo) : reader.Status();
}
