// A signal that asks for the end stops long work at its next step: files of commands that
// run each other stop between two of their lines.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Zandor_con.h"
#include "Zandor_plr.h"
#include "game_process.h"

namespace {

TEST(EndSignal, StopsFilesOfCommandsBetweenTwoLines)
{
    REQUIRE_DISPLAY();
    InOwnProcess([] {
        OpenApplication();
        ResetGameState();
        // Twelve files of 4 000 lines, each naming the player anew, run in turn by one file:
        // 48 000 lines, within exec's budget, that take far longer than a millisecond.
        constexpr int Files = 12, Lines = 4000;
        const std::filesystem::path folder = std::filesystem::path(TestConfigFolder()) / "end-signal";
        std::filesystem::create_directories(folder);
        std::ofstream all(folder / "all.cfg");
        std::string lastName;
        for (int f = 0; f < Files; ++f) {
            all << "exec end-signal/names" << f << ".cfg\n";
            std::ofstream names(folder / ("names" + std::to_string(f) + ".cfg"));
            for (int l = 0; l < Lines; ++l) {
                std::ostringstream name;
                name << "f" << f << "l" << l;
                lastName = name.str();
                names << "name " << lastName << "\n";
            }
        }
        all.close();

        // SIGTERM a millisecond from now, from outside the game's code.
        sigevent toSignal = {};
        toSignal.sigev_notify = SIGEV_SIGNAL;
        toSignal.sigev_signo = SIGTERM;
        timer_t timer;
        ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &toSignal, &timer), 0);
        itimerspec soon = {};
        soon.it_value.tv_nsec = 1000000;
        ASSERT_EQ(timer_settime(timer, 0, &soon, nullptr), 0);
        ExecuteCommandLine("exec end-signal/all.cfg", true);
        timer_delete(timer);

        EXPECT_TRUE(plat::AppTerminated());
        EXPECT_NE(PlayerNames[LocalPlayer], lastName) << "every line ran after the signal";
        std::filesystem::remove_all(folder);
    });
}

}  // namespace
