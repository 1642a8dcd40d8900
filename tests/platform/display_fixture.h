// A test that needs the X display: fails without one, opens the application
// for every test and closes it again, with the forms the test made. ctest runs the tests
// as parallel processes on one display; keyboard focus and pointer are the display's, so
// a test holds the display's lock file while it runs.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <SDL2/SDL.h>

#include "application.h"
#include "forms.h"
#include "testing.h"
#include "x_input.h"

// The SDL window of a form.
inline SDL_Window* WindowOf(const plat::Form* form)
{
    return static_cast<SDL_Window*>(plat::FormNativeWindow(form));
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display: DISPLAY is not set (test.sh starts Xvfb)";
        const std::string display = std::getenv("DISPLAY");
        const auto lockPath = std::filesystem::temp_directory_path() / ("quorvel-display" + display + ".lock");
        lock_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(lock_, 0) << lockPath;
        ASSERT_EQ(flock(lock_, LOCK_EX), 0);
        // A connection of our own for the whole program: an X server started without
        // -noreset resets when its last client leaves, and AppFinalize leaves it between
        // tests; the next AppInitialize would be refused or find a new server.
        static const XConnection keeper;
        ASSERT_NE(keeper.display, nullptr) << "cannot open the display " << display;
        std::string error;
        ASSERT_TRUE(plat::AppInitialize(error)) << error;
    }

    void TearDown() override
    {
        for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
            plat::DestroyForm(*it);
        plat::AppFinalize();
        if (lock_ >= 0)
            close(lock_);  // releases the display
    }

    plat::Form* MakeForm(const plat::FormDesc& desc, plat::FormEvents events = {})
    {
        plat::Form* form = plat::CreateForm(desc, std::move(events));
        if (form)
            forms_.push_back(form);
        return form;
    }

    // The game's main window: borderless, 800 x 600 at (0, 0).
    plat::Form* MakeMainForm(bool openGL, plat::FormEvents events = {})
    {
        plat::FormDesc desc;
        desc.caption = "Dru Zandor 3D";
        desc.clientWidth = 800;
        desc.clientHeight = 600;
        desc.openGL = openGL;
        return MakeForm(desc, std::move(events));
    }

    // The console: a dialog of 60 x 32 cells of the 7 x 14 font.
    plat::Form* MakeConsole(plat::FormEvents events = {})
    {
        plat::FormDesc desc;
        desc.caption = "Quorvel 1.0 Console";
        desc.left = 192;
        desc.top = 107;
        desc.clientWidth = 60 * 7;
        desc.clientHeight = 32 * 14;
        desc.border = plat::FormBorder::Dialog;
        desc.stayOnTop = true;
        return MakeForm(desc, std::move(events));
    }

    // Left, top, client width and client height.
    static std::array<int, 4> Geometry(const plat::Form* form)
    {
        std::array<int, 4> g{};
        plat::FormGetPosition(form, g[0], g[1]);
        plat::FormGetClientSize(form, g[2], g[3]);
        return g;
    }

    // Handles events until the condition holds; false when it still fails after two seconds.
    static bool PumpUntil(const std::function<bool()>& condition)
    {
        const double end = plat::AppClockSeconds() + 2.0;
        while (!condition()) {
            if (plat::AppClockSeconds() > end)
                return false;
            plat::AppProcessEvents();
            plat::AppSleep(0.005);
        }
        return true;
    }

private:
    std::vector<plat::Form*> forms_;
    int lock_ = -1;
};
