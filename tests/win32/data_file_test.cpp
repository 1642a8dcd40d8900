// Data files are read only when they are files on a disk: a missing file, a folder or a
// device name are refused with the words for a file that cannot be opened, and a
// picture's error names the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bitmap.h"
#include "files.h"
#include "internal.h"

namespace {

bool ReadDataFile(const std::string& path, std::string& bytes, std::string& reason)
{
    return plat::ReadFileStart(path, plat::MaxDataFileBytes, bytes, reason) == plat::ReadResult::Read;
}

std::string TempPath(const std::string& name)
{
    char folder[MAX_PATH] = {};
    return std::string(folder, GetTempPathA(sizeof folder, folder)) + name;
}

TEST(DataFileTest, OnlyFilesOnADiskAreRead)
{
    const std::string regular = TempPath("quorvel_data_file.bin");
    std::ofstream(regular, std::ios::binary) << "BM bytes";
    std::string bytes, reason;
    EXPECT_TRUE(ReadDataFile(regular, bytes, reason)) << reason;
    EXPECT_EQ(bytes, "BM bytes");
    std::remove(regular.c_str());
    for (const std::string& path : {TempPath("quorvel_no_such_file.bin"), TempPath(""), std::string("NUL"),
                                    std::string("CON"), std::string("\\\\.\\pipe\\quorvel_no_such_pipe")}) {
        bytes.assign(1, 1);
        EXPECT_FALSE(ReadDataFile(path, bytes, reason)) << path;
        EXPECT_EQ(reason, "the file cannot be opened") << path;
        EXPECT_TRUE(bytes.empty()) << path;
    }
}

TEST(DataFileTest, MissingPictureIsNamedInTheError)
{
    try {
        plat::LoadBitmapFile(TempPath("quorvel_no_such_picture.bmp"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const plat::BitmapError& error) {
        EXPECT_NE(std::string(error.what()).find("quorvel_no_such_picture.bmp: the file cannot be opened"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
