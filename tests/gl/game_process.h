// For the tests of the game's own windows: each case runs in a fresh copy of the test
// program, since start-up switches the display, fills the game tables and may end the
// application, none of which a later case may inherit.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "application.h"
#include "test_support.h"
#include "testing.h"

// Without a display the case fails: test.sh starts Xvfb when there is none.
#define REQUIRE_DISPLAY() ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display: DISPLAY is unset"

// The game reads its data beside the executable; for this program that is the tests'
// folder, so the build's Data is linked in there.
inline void LinkDataBesideTestProgram()
{
    namespace fs = std::filesystem;
    const fs::path beside = fs::path(plat::AppExecutablePath()).parent_path() / "Data";
    const fs::path data = fs::path(BuildDir()) / "Data";
    std::error_code ignored;
    if (!fs::exists(beside) && fs::exists(data))
        fs::create_directory_symlink(data, beside, ignored);
}

// Keyboard focus and pointer belong to the display, and ctest runs tests in parallel:
// whoever uses windows holds the display's lock file (the platform tests take the same).
class DisplayLock {
public:
    DisplayLock()
    {
        const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        const auto path = std::filesystem::temp_directory_path() / ("quorvel-display" + display + ".lock");
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~DisplayLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    int fd_ = -1;
};

// The failed expectations of the running case, on standard error, where the parent
// of a child process shows them.
inline void ReportFailuresToParent()
{
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name(), part.line_number(), part.message());
    }
}

// Runs body in a fresh copy of this test program, holding the display; the case fails
// unless every expectation in there held.
inline void InOwnProcess(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DisplayLock display;
            body();
            ReportFailuresToParent();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

inline std::vector<std::string> Shown;  // what the standard exception display was given

// Opens the application silently: no sound device, no blocking message box.
inline void OpenApplication()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string reason;
    ASSERT_TRUE(plat::AppInitialize(reason)) << reason;
    plat::AppSetExceptionBox([](const std::string& message) { Shown.push_back(message); });
}

// Handles events until done() holds, for at most the given seconds (by default long
// enough for a starved machine); done() at the end.
inline bool ProcessEventsUntil(const std::function<bool()>& done, double seconds = 30)
{
    const double end = plat::AppClockSeconds() + seconds;
    while (!done() && plat::AppClockSeconds() < end) {
        plat::AppProcessEvents();
        plat::AppSleep(0.01);
    }
    return done();
}

// The game window after the real start-up over the build's Data, not yet shown, and in
// frmMain as the program entry has it; null when start-up failed (the failure is recorded).
inline std::unique_ptr<TfrmMain> StartUpGame()
{
    OpenApplication();
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    LinkDataBesideTestProgram();
    auto form = std::make_unique<TfrmMain>();
    frmMain = form.get();
    form->FormCreate();
    EXPECT_TRUE(Shown.empty()) << Shown.front();
    EXPECT_TRUE(form->StartedUp());
    EXPECT_NE(frmCon, nullptr);
    if (!form->StartedUp() || plat::AppTerminated() || !frmCon) {
        frmMain = nullptr;
        return nullptr;
    }
    return form;
}
