// Errors of the X protocol: each one reported once, between events, and the program goes on.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "display_fixture.h"
// After the game's headers: Xlib's macros would rewrite them.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

using XErrors = DisplayTest;

Display* DisplayOf(plat::Form* form)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(WindowOf(form), &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display
                                                                                      : nullptr;
}

TEST_F(XErrors, AnErrorIsReportedBetweenEventsAndTheFormsStillWork)
{
    std::vector<std::string> reports;
    plat::AppSetFaultReport([&reports](const std::string& line) { reports.push_back(line); });
    plat::Form* main = MakeMainForm(false);
    Display* display = DisplayOf(main);
    ASSERT_NE(display, nullptr);
    // A window that is gone, as a window manager's frame may be when a program asks about it.
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XMoveWindow(display, gone, 5, 5);
    XSync(display, False);
    EXPECT_TRUE(reports.empty()) << "reported from inside Xlib: " << reports.front();

    plat::AppProcessEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], testing::StartsWith("X Error: BadWindow"));
    EXPECT_THAT(reports[0], testing::HasSubstr("X_ConfigureWindow"));
    plat::AppProcessEvents();
    EXPECT_EQ(reports.size(), 1u) << "reported twice";

    plat::FormShow(main);
    EXPECT_TRUE(plat::FormVisible(main));
    EXPECT_EQ(Geometry(main), (std::array<int, 4>{0, 0, 800, 600}));
    plat::AppSetFaultReport(nullptr);
}

// Hiding waits for the window to be let go, so that moving and showing it at once neither
// fails nor leaves it elsewhere.
TEST_F(XErrors, HideMoveAndShowInARowStayQuietAndPutTheWindowWhereAsked)
{
    std::vector<std::string> reports;
    plat::AppSetFaultReport([&reports](const std::string& line) { reports.push_back(line); });
    plat::Form* console = MakeConsole();
    for (int i = 0; i < 5; ++i) {
        plat::FormShow(console);
        plat::FormHide(console);
        plat::FormSetPosition(console, 10 * i, 5 * i);
        plat::FormShow(console);
        int left = -1, top = -1;
        plat::FormGetPosition(console, left, top);
        EXPECT_EQ(left, 10 * i);
        EXPECT_EQ(top, 5 * i);
        EXPECT_TRUE(plat::FormVisible(console));
        plat::FormHide(console);
    }
    plat::AppProcessEvents();
    EXPECT_TRUE(reports.empty()) << reports.front();
    plat::AppSetFaultReport(nullptr);
}

}  // namespace
