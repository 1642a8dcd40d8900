// The start-up's background work: it runs on a thread of its own, and whoever waits for it,
// by Wait or by letting the task go, finds it done.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "application.h"

namespace {

TEST(BackgroundTask, RunsOnAThreadOfItsOwnAndIsDoneOnceWaitedFor)
{
    std::thread::id worker;
    bool done = false;
    plat::BackgroundTask task([&] {
        worker = std::this_thread::get_id();
        done = true;
    });
    task.Wait();
    EXPECT_TRUE(done);
    EXPECT_NE(worker, std::this_thread::get_id());
    task.Wait();  // a second wait has nothing left to wait for
    EXPECT_TRUE(done);
}

TEST(BackgroundTask, LettingItGoWaitsForTheWork)
{
    std::atomic<bool> go = false;
    bool finished = false;
    {
        plat::BackgroundTask task([&] {
            while (!go)
                std::this_thread::yield();
            finished = true;
        });
        EXPECT_FALSE(finished);
        go = true;
    }
    EXPECT_TRUE(finished);
}

}  // namespace
