#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#else
#include <process.h>
#define getpid _getpid
#endif

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_gamecmd.h"
#include "Zandor_event.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"

std::string BuildDir()
{
    return QUORVEL_BUILD_DIR;
}

namespace {

constexpr const char* TestFolderMark = "quorvel-test-config-";

// A copy of a test program started by another (a death test, a started game) keeps its
// parent's folder; the program that made the folder removes it when it ends.
struct TestConfig {
    std::string folder;
    bool own = false;
    TestConfig()
    {
        const char* inherited = std::getenv("QUORVEL_CONFIG_DIR");
        if (inherited && std::string(inherited).find(TestFolderMark) != std::string::npos) {
            folder = inherited;
            return;
        }
        folder = (std::filesystem::temp_directory_path() / (TestFolderMark + std::to_string(getpid()))).string();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder, ignored);
        own = true;
        setenv("QUORVEL_CONFIG_DIR", folder.c_str(), 1);
    }
    ~TestConfig()
    {
        std::error_code ignored;
        if (own)
            std::filesystem::remove_all(folder, ignored);
    }
    // A copy started by a test runs inside that test, in the folder the test has made ready.
    void Empty() const
    {
        if (!own)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder, ignored);
    }
    TestConfig(const TestConfig&) = delete;
    TestConfig& operator=(const TestConfig&) = delete;
};

const TestConfig Config;

}  // namespace

std::string TestConfigFolder()
{
    return Config.folder;
}

// A recording left running ends before its folder goes.
void StartTestAfresh()
{
    EndDemos();
    Config.Empty();
    ResetGameState();
}

void ResetGameState()
{
    ResetPlayersAndRockets();
    ResetKillFeed();
    StepEvents.clear();
    GameSettings = GameSettings_t{};
    FrameTime = 0;
    RealFrameTime = 0;
    ClearStepInput();
    for (Key_t& key : BindingTable)
        key = Key_t{};
    ResetKeyOwners();
    ForgetConfigRead();
    ConsoleBuffer = ConsoleBuffer_t{};
    HoldCommandOutput(false);
    AddGameCommands();
    EditLine.clear();
    DataDir = BuildDir();
}
