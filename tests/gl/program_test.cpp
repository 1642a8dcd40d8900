// The real executable, started as a child: without a display it says why and fails;
// under a display it runs, silent where sound fails, until it is told to end, then
// shuts down with status 0; a picture it cannot load is shown, then the program ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_process.h"
#include "test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The started game; one that is still running when its case ends is killed.
struct Child {
    pid_t pid = -1;
    std::string errorFile;
    Child() = default;
    Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)), errorFile(std::move(other.errorFile)) {}
    Child& operator=(Child&&) = delete;
    ~Child()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A copy of the game and its Data in a fresh folder, changed as the case needs.
std::filesystem::path CopyOfGame(const std::string& name, const std::function<void(const std::filesystem::path&)>& change)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / ("quorvel_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(BuildDir() + "quorvel3d", folder / "quorvel3d");
    fs::copy(BuildDir() + "Data", folder / "Data", fs::copy_options::recursive);
    change(folder / "Data");
    return folder / "quorvel3d";
}

// Starts program from the root folder, with the environment changed as asked (an empty value
// removes the variable); its standard error goes to a file.
Child StartGame(const std::string& program, const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const auto& [name, value] : changes)
            changed = changed || entry.rfind(name + "=", 0) == 0;
        if (!changed)
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    Child child;
    child.errorFile = testing::TempDir() + "quorvel_stderr_" + std::to_string(getpid()) + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, child.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status, or -1 when the child did not end in time (it is then killed).
int WaitForExit(Child& child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(20ms);
    }
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True once the child shows a window with exactly this title.
bool WaitForWindow(const Child& child, const std::string& title, std::chrono::seconds limit)
{
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(child.pid) +
                                " --name '^" + title + "$' > /dev/null 2>&1";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::system(command.c_str()) == 0)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(Program, WithoutADisplaySaysWhyAndFails)
{
    Child child = StartGame(BuildDir() + "quorvel3d", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_GT(child.pid, 0);
    const int status = WaitForExit(child, 20s);
    const std::string errors = ReadFile(child.errorFile);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "still running without a display";
    EXPECT_LT(status, 128) << "ended by a signal";
    EXPECT_NE(errors.find("Quorvel 3D cannot start"), std::string::npos) << errors;
}

TEST(Program, RunsUntilSigtermThenEndsWithStatusZero)
{
    REQUIRE_DISPLAY();
    namespace fs = std::filesystem;
    struct Case { const char* what; std::string program; const char* audioDriver; };
    const Case cases[] = {
        // Started from elsewhere: the data is found beside the executable all the same.
        {"as built, started from /", BuildDir() + "quorvel3d", "dummy"},
        {"no sound device", BuildDir() + "quorvel3d", "no_such_driver"},
        {"sound files missing or broken", CopyOfGame("sounds", [](const fs::path& data) {
             fs::remove(data / "Sounds" / "exp.wav");
             std::ofstream(data / "Sounds" / "fire.wav") << "RIFF, but no wave in it";
         }).string(), "dummy"},
    };
    const DisplayLock display;
    for (const Case& c : cases) {
        Child child = StartGame(c.program, {{"SDL_AUDIODRIVER", c.audioDriver}});
        ASSERT_GT(child.pid, 0) << c.what;
        const bool mainShown = WaitForWindow(child, "Dru Zandor 3D", 30s);
        EXPECT_TRUE(mainShown) << c.what << ": " << ReadFile(child.errorFile);
        if (mainShown) {
            std::this_thread::sleep_for(300ms);  // a few frames
            EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0)
                << c.what << " ended on its own: " << ReadFile(child.errorFile);
        }
        kill(child.pid, SIGTERM);
        EXPECT_EQ(WaitForExit(child, 20s), 0) << c.what << ": " << ReadFile(child.errorFile);
    }
}

// A machine without a sound card: ALSA finds none (its configuration asks for a card that is
// not there), and no sound server answers. Of what ALSA has to say about that, nothing reaches
// the terminal: the game says in one line that it plays silently, and that is all it says.
TEST(Program, WithoutASoundCardSaysOnceThatItPlaysSilently)
{
    REQUIRE_DISPLAY();
    const std::string folder = testing::TempDir() + "quorvel_no_card_" + std::to_string(getpid());
    std::filesystem::create_directories(folder + "/runtime");
    std::ofstream(folder + "/no-card.conf") << "defaults.pcm.card 9\ndefaults.ctl.card 9\n";
    const DisplayLock display;
    Child child = StartGame(BuildDir() + "quorvel3d",
                            {{"SDL_AUDIODRIVER", ""},
                             {"ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + folder + "/no-card.conf"},
                             {"PULSE_SERVER", "unix:" + folder + "/no-server"},
                             {"XDG_RUNTIME_DIR", folder + "/runtime"},
                             {"LSAN_OPTIONS", "print_suppressions=0"}});
    ASSERT_GT(child.pid, 0);
    EXPECT_TRUE(WaitForWindow(child, "Dru Zandor 3D", 30s)) << ReadFile(child.errorFile);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(child, 20s), 0) << ReadFile(child.errorFile);
    EXPECT_EQ(ReadFile(child.errorFile), "Quorvel 3D: no sound device, playing silently\n");
    std::filesystem::remove_all(folder);
}

// The id of a top-level window with exactly this title, or empty.
std::string WindowWithTitle(const std::string& title)
{
    FILE* tree = popen("xwininfo -root -children 2>/dev/null", "r");
    if (!tree)
        return {};
    std::string id;
    char line[512];
    char found[80];
    const std::string quoted = " \"" + title + "\"";
    while (fgets(line, sizeof line, tree))
        if (id.empty() && std::string(line).find(quoted) != std::string::npos && std::sscanf(line, " %79s", found) == 1)
            id = found;
    pclose(tree);
    return id;
}

TEST(Program, APictureThatCannotBeLoadedIsShownThenTheProgramEnds)
{
    REQUIRE_DISPLAY();
    namespace fs = std::filesystem;
    const fs::path program = CopyOfGame("picture", [](const fs::path& data) { fs::remove(data / "textures" / "lava.bmp"); });
    const DisplayLock display;
    Child child = StartGame(program.string(), {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_GT(child.pid, 0);
    // The standard exception display: the message on standard error and in a box,
    // which the player closes with Enter.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string box;
    while (box.empty() && std::chrono::steady_clock::now() < deadline &&
           waitpid(child.pid, nullptr, WNOHANG) == 0) {
        if (ReadFile(child.errorFile).find("lava.bmp") != std::string::npos)
            box = WindowWithTitle("Quorvel 3D");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(box.empty()) << ReadFile(child.errorFile);
    EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "ended before the message was closed";
    std::system(("xdotool windowfocus " + box + " key Return").c_str());
    EXPECT_EQ(WaitForExit(child, 20s), 1) << ReadFile(child.errorFile);
}

}  // namespace
