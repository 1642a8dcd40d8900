// Data files are read only when they are regular files after following links: a pipe
// without a writer, a device, a folder, or a link to any of them is refused at once with
// the words used for a file that cannot be opened, and a picture's error names the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;

// Folds the read result into a bool; the reason for a refusal comes back through the last
// parameter.
bool ReadDataFile(const std::string& path, std::string& bytes, std::string& reason)
{
    return plat::ReadFileStart(path, plat::MaxDataFileBytes, bytes, reason) == plat::ReadResult::Read;
}

// Builds a folder with one regular file, a pipe, a subfolder and links to these, to a device and
// to nothing. It is made anew for each test.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("quorvel-data-" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left; mkfifo and
        // create_symlink fail on names that exist.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "folder");
        std::ofstream(folder_ / "regular", std::ios::binary) << "BM bytes";
        // Nobody ever opens this pipe for writing, so a plain blocking open for reading would hang
        // the test instead of failing it.
        ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
        // This device never reaches an end of file, so its contents cannot be read to the end.
        fs::create_symlink("/dev/zero", folder_ / "zero");
        fs::create_symlink(folder_ / "fifo", folder_ / "to-fifo");
        fs::create_symlink(folder_ / "folder", folder_ / "to-folder");
        fs::create_symlink(folder_ / "regular", folder_ / "to-regular");
        // The target is never created, so following the link gives the same error as a missing
        // file.
        fs::create_symlink(folder_ / "gone", folder_ / "dangling");
    }
    // Links are removed themselves and not followed, so the device stays untouched.
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(DataFileTest, OnlyRegularFilesAreRead)
{
    const struct {
        const char* name;
        const char* reason;  // empty: read
    } cases[] = {
        {"regular", ""},
        {"to-regular", ""},
        {"missing", "No such file or directory"},
        {"dangling", "No such file or directory"},
        {"fifo", "the file cannot be opened"},
        {"to-fifo", "the file cannot be opened"},
        {"zero", "the file cannot be opened"},
        {"folder", "the file cannot be opened"},
        {"to-folder", "the file cannot be opened"},
    };
    for (const auto& c : cases) {
        // Starts with old contents on purpose: a successful read must replace them, and a refused
        // one must leave the string empty.
        std::string bytes = {1, 2, 3};
        std::string reason;
        const bool read = ReadDataFile(Path(c.name), bytes, reason);
        EXPECT_EQ(read, *c.reason == '\0') << c.name;
        if (read) {
            EXPECT_EQ(bytes, "BM bytes") << c.name;
        } else {
            EXPECT_EQ(reason, c.reason) << c.name;
            EXPECT_TRUE(bytes.empty()) << c.name;
        }
    }
    std::string bytes, reason;
    // The table reaches the device through a link; here it is opened by its own path.
    EXPECT_FALSE(ReadDataFile("/dev/zero", bytes, reason)) << "a device itself";
}

TEST_F(DataFileTest, PictureThatIsNotAFileIsNamedLikeAMissingOne)
{
    for (const char* name : {"fifo", "zero", "folder", "to-folder"}) {
        try {
            plat::LoadBitmapFile(Path(name));
            // Not fatal, so the remaining names are still tried.
            ADD_FAILURE() << "loaded " << name;
        } catch (const plat::BitmapError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot load picture " + Path(name) + ": the file cannot be opened");
        }
    }
    try {
        plat::LoadBitmapFile("Data/textures/missing.bmp");
        ADD_FAILURE() << "loaded a missing file";
    } catch (const plat::BitmapError& error) {
        // The whole message is compared: the same prefix and path as above, with the system's
        // words for the reason.
        EXPECT_STREQ(error.what(), "Cannot load picture Data/textures/missing.bmp: No such file or directory");
    }
}

}  // namespace
