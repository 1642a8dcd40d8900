// Settings and bindings kept between runs: where the file lives, what it holds, how its
// lines are run and refused, exec, and when and how it is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#endif

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int KeyE = 69;
constexpr int KeyF = 70;
constexpr int KeyF1 = 112;
constexpr int KeyF2 = 113;

// Start-up's state, the test program's own empty config folder, an empty console.
class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        InitKeyTable();
        ConsoleSeparator = std::string(ConsoleColumns, '=');
        PlayerCount = 1;
        PlayerNames[LocalPlayer] = DefaultLocalName;
        Players[LocalPlayer].onGround = true;
        folder = TestConfigFolder();
        fs::remove_all(folder);
        fs::create_directories(folder);
        ReadConfig();
    }

    // Back to the defaults, as a fresh start would be.
    static void Restart()
    {
        GameSettings = GameSettings_t{};
        PlayerNames[LocalPlayer] = DefaultLocalName;
        InitKeyTable();
        ConsoleBuffer.count = 0;
    }

    static Lines Console() { return Lines(ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count); }

    static Lines Run(const std::string& line)
    {
        ConsoleBuffer.count = 0;
        ExecuteCommandLine(line, true);
        return Console();
    }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(fs::path(folder) / name, std::ios::binary) << text;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path ConfigPath() const { return fs::path(folder) / ConfigFileName; }

    // The lines of config.cfg's text below its comment.
    static Lines Commands(const std::string& text)
    {
        Lines lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("//", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    std::string folder;
};

// ---- Where --------------------------------------------------------------------------------

// Sets the variables a case names and clears the others; puts everything back at the end.
class Environment {
public:
    explicit Environment(std::vector<std::pair<std::string, std::string>> values)
    {
        for (const char* name : {"QUORVEL_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME", "APPDATA"}) {
            const char* before = std::getenv(name);
            saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            Set(name, std::nullopt);
        }
        for (const auto& [name, value] : values)
            Set(name, value);
    }
    ~Environment()
    {
        for (const auto& [name, value] : saved_)
            Set(name, value);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value)
    {
#ifdef _WIN32
        _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
#endif
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ConfigFolder, ComesFromTheEnvironment)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> environment;
        std::string folder;
    };
#ifdef _WIN32
    const Case cases[] = {
        {{{"QUORVEL_CONFIG_DIR", "D:\\own"}, {"APPDATA", "C:\\Users\\ann\\AppData\\Roaming"}}, "D:\\own"},
        {{{"APPDATA", "C:\\Users\\ann\\AppData\\Roaming"}}, "C:\\Users\\ann\\AppData\\Roaming\\Quorvel3D"},
        {{}, ""},
    };
#else
    const Case cases[] = {
        {{{"QUORVEL_CONFIG_DIR", "/x/own"}, {"XDG_CONFIG_HOME", "/x/xdg"}, {"HOME", "/x/home"}}, "/x/own"},
        {{{"XDG_CONFIG_HOME", "/x/xdg"}, {"HOME", "/x/home"}}, "/x/xdg/quorvel3d"},
        // A relative XDG_CONFIG_HOME is not one (XDG says so), nor an empty one.
        {{{"XDG_CONFIG_HOME", "x/xdg"}, {"HOME", "/x/home"}}, "/x/home/.config/quorvel3d"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/x/home"}}, "/x/home/.config/quorvel3d"},
        {{{"QUORVEL_CONFIG_DIR", ""}, {"HOME", "/x/home"}}, "/x/home/.config/quorvel3d"},
        {{}, ""},
    };
#endif
    for (const Case& c : cases) {
        const Environment environment(c.environment);
        EXPECT_EQ(plat::UserConfigFolder(), c.folder);
        EXPECT_EQ(ConfigFolder(), c.folder.empty() ? "" : c.folder + plat::PathSeparator);
    }
}

TEST(ConfigFolder, ExecTakesOnlyNamesInsideIt)
{
    for (const char* name : {"config.cfg", "mine.cfg", "sub/keys.cfg", "sub\\keys.cfg", "a.b.c", "...cfg"})
        EXPECT_TRUE(IsConfigFileName(name)) << name;
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../config.cfg", "sub/../../x", "sub\\..\\..\\x", "/etc/passwd",
                                   "\\x.cfg", "C:x.cfg", "c:\\x.cfg", "x.cfg:stream", "a//b", "./x", "x/",
                                   std::string("a\0/../../b", 10)})
        EXPECT_FALSE(IsConfigFileName(name)) << name;
}

// ---- What --------------------------------------------------------------------------------

TEST_F(Config, HoldsWhatDiffersFromTheDefaults)
{
    Lines notSaved;
    EXPECT_EQ(Commands(ConfigText(notSaved)), Lines{}) << "the defaults need no line";
    EXPECT_EQ(Run("fov 100; sensitivity 2; cl_forwardspeed 350; cl_sidespeed 480; name Zed"), Lines{});
    EXPECT_EQ(Run("bind f kill; bind f1 help; bind escape exit; bind e say hi there; bind space jump"), Lines{});
    const std::string text = ConfigText(notSaved);
    EXPECT_EQ(Commands(text), (Lines{"fov 100", "sensitivity 2", "cl_forwardspeed 350", "name Zed",
                                     "bind e say hi there", "bind f kill", "bind f1 help"}))
        << text << "escape and space hold their defaults";
    EXPECT_EQ(notSaved, Lines{});
    EXPECT_EQ(text.rfind("//", 0), 0u) << "a comment first says what the file is";
}

// bind pads what it stores with blanks; a key bound back to its default holds the default.
TEST_F(Config, ABindingSetBackToItsDefaultIsNotKept)
{
    Write(ConfigFileName, "bind g kill\nbind space kill\n");
    Restart();
    ReadConfig();
    const std::string written = Read(ConfigFileName);
    const std::pair<const char*, const char*> defaults[] = {
        {"g", "+moveleft"}, {"space", "jump"}, {"leftmouse", "+attack"}, {"escape", "exit"},
    };
    for (const auto& [key, command] : defaults) {
        EXPECT_EQ(Run(std::string("bind ") + key + " kill; bind " + key + " " + command), Lines{}) << key;
        EXPECT_EQ(Run(std::string("bind ") + key), Lines{std::string(key) + "=" + command + "  "}) << "shown as before";
    }
    Lines notSaved;
    EXPECT_EQ(Commands(ConfigText(notSaved)), Lines{});
    EXPECT_EQ(notSaved, Lines{});
    WriteConfigIfChanged();
    EXPECT_EQ(Commands(Read(ConfigFileName)), Lines{}) << "the file's own bindings are gone";

    const auto before = fs::last_write_time(ConfigPath());
    Run("bind j kill; bind j +moveright");
    WriteConfigIfChanged();
    EXPECT_EQ(fs::last_write_time(ConfigPath()), before) << "changed and changed back: nothing to write";
    EXPECT_NE(written, Read(ConfigFileName));
}

// What bind stores always ends in its two blanks, or holds three words: a value no line of
// the file can give back is left out and named, never written as something else.
TEST_F(Config, LeavesOutWhatNoLineGivesBack)
{
    struct Case {
        const char* what;
        void (*set)();
        const char* notSaved;
    };
    const Case cases[] = {
        {"a default of another key", [] { BindingTable[KeyF2].command = DefaultCommand(KeyF1); },
         "The binding of f2 is not saved: no command gives it back"},
        {"a command without bind's blanks", [] { BindingTable[KeyF].command = "kill"; },
         "The binding of f is not saved: no command gives it back"},
        {"a carriage return in a word", [] { ExecuteCommandLine("bind f say a\rb", true); },
         "The binding of f is not saved: no command gives it back"},
        {"a carriage return in the name", [] { ExecuteCommandLine("name Zed\r", true); },
         "The name is not saved: no command gives it back"},
        {"a name of two words", [] { PlayerNames[LocalPlayer] = "Ann Bee"; },
         "The name is not saved: no command gives it back"},
    };
    for (const Case& c : cases) {
        Restart();
        c.set();
        Lines notSaved;
        EXPECT_EQ(Commands(ConfigText(notSaved)), Lines{}) << c.what;
        EXPECT_EQ(notSaved, Lines{c.notSaved}) << c.what;
    }
}

// ---- Round trip ---------------------------------------------------------------------------

TEST_F(Config, SettingsAndBindingsSurviveARestart)
{
    EXPECT_EQ(Run("fov 100; sensitivity 2; name Zed; bind f kill; bind e +forward"), Lines{});
    WriteConfigIfChanged();
    ASSERT_TRUE(fs::exists(ConfigPath()));

    Restart();
    ReadConfig();
    EXPECT_EQ(Console(), Lines{}) << "read silently";
    EXPECT_EQ(GameSettings.fov, 100);
    EXPECT_EQ(GameSettings.sensitivity, 2.0f);
    EXPECT_EQ(PlayerNames[LocalPlayer], "Zed");
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ");
    EXPECT_EQ(BindingTable[KeyE].command, "+forward  ");
    for (int i = 0; i < BindingCount; ++i) {
        if (i != KeyF && i != KeyE) {
            EXPECT_EQ(BindingTable[i].command, DefaultCommand(i)) << BindingTable[i].name;
        }
    }
}

// ---- Reading ------------------------------------------------------------------------------

TEST_F(Config, SevenRefusedLinesAmongGoodOnes)
{
    Write(ConfigFileName,
          "fov 100\n"
          "bogus 1\n"               // 2: unknown
          "sensitivity 30\n"        // 3: out of range
          "bind nokey kill\n"       // 4: unknown key
          "name Zed\n"
          "exit\n"                  // 6: not a setting: never ends the game
          "bind f1\n"               // 7: only shows
          "cl_sidespeed 400; help\n"  // 8: help would clear the console: nothing of it runs
          "bind f kill\n"
          "name\n");                // 10: only the usage line
    Restart();
    ReadConfig();
    EXPECT_EQ(Console(), (Lines{"config.cfg line 2 refused: bogus 1", "config.cfg line 3 refused: sensitivity 30",
                                "config.cfg line 4 refused: bind nokey kill", "config.cfg line 6 refused: exit",
                                "config.cfg line 7 refused: bind f1", "config.cfg: 2 more lines refused"}));
    EXPECT_EQ(GameSettings.fov, 100);
    EXPECT_EQ(PlayerNames[LocalPlayer], "Zed");
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ");
    EXPECT_EQ(GameSettings.sensitivity, GameSettings_t{}.sensitivity);
    EXPECT_EQ(GameSettings.cl_sidespeed, GameSettings_t{}.cl_sidespeed);
    EXPECT_FALSE(plat::AppTerminated());
}

TEST_F(Config, OneMoreRefusedLineAndALongOne)
{
    std::string text;
    for (int i = 0; i < RefusedLinesShown + 1; ++i)
        text += "bogus" + std::string(100, 'x') + "\n";
    Write(ConfigFileName, text);
    Restart();
    ReadConfig();
    const Lines console = Console();
    ASSERT_EQ(console.size(), RefusedLinesShown + 1u);
    EXPECT_EQ(console[0], ("config.cfg line 1 refused: bogus" + std::string(100, 'x')).substr(0, ConsoleColumns));
    EXPECT_EQ(console.back(), "config.cfg: 1 more line refused");
}

TEST_F(Config, CommentsBlankLinesAndWindowsLineEnds)
{
    Write(ConfigFileName, "\xEF\xBB\xBF// written by hand\r\nfov 100\r\n\r\n   \r\n   // indented\r\nname Zed\r\nbind f kill");
    Restart();
    ReadConfig();
    EXPECT_EQ(Console(), Lines{});
    EXPECT_EQ(GameSettings.fov, 100);
    EXPECT_EQ(PlayerNames[LocalPlayer], "Zed");
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ");
}

TEST_F(Config, AFileTooLargeOrNotAFileIsIgnoredWithOneLine)
{
    const std::string good = "fov 100\n";
    struct Case {
        const char* what;
        void (*make)(const fs::path& path, const std::string& good);
        Lines console;
        int32_t fov;
    };
    const Case cases[] = {
        {"64 KB exactly", [](const fs::path& p, const std::string& g) {
             std::ofstream(p, std::ios::binary) << g << std::string(CommandFileLimit - g.size(), '\n');
         }, {}, 100},
        {"a byte more", [](const fs::path& p, const std::string& g) {
             std::ofstream(p, std::ios::binary) << g << std::string(CommandFileLimit - g.size() + 1, '\n');
         }, {"config.cfg is larger than 64 KB: ignored"}, 90},
        {"a folder", [](const fs::path& p, const std::string&) { fs::create_directory(p); },
         {"config.cfg is not a regular file: ignored"}, 90},
#ifndef _WIN32
        // A pipe nobody writes to would block a reader for ever.
        {"a pipe", [](const fs::path& p, const std::string&) { mkfifo(p.c_str(), 0644); },
         {"config.cfg is not a regular file: ignored"}, 90},
#endif
    };
    for (const Case& c : cases) {
        fs::remove_all(ConfigPath());
        c.make(ConfigPath(), good);
        Restart();
        ReadConfig();
        EXPECT_EQ(Console(), c.console) << c.what;
        EXPECT_EQ(GameSettings.fov, c.fov) << c.what;
    }
}

// ---- exec ---------------------------------------------------------------------------------

TEST_F(Config, ExecRunsAFileOfTheConfigFolder)
{
    fs::create_directories(fs::path(folder) / "sub");
    Write("sub/keys.cfg", "bind f kill\nbogus\n");
    Write("mine.cfg", "fov 110\nexec sub/keys.cfg\nexec nope.cfg\n");
    EXPECT_EQ(Run("exec mine.cfg"), (Lines{"sub/keys.cfg line 2 refused: bogus", "mine.cfg line 3 refused: exec nope.cfg"}));
    EXPECT_EQ(GameSettings.fov, 110);
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ");

    struct Case {
        const char* line;
        Lines console;
    };
    const Case cases[] = {
        {"exec", {"EXEC [FILE]"}},
        {"exec nope.cfg", {"nope.cfg: no such file"}},
        {"exec ../config.cfg", {"../config.cfg is not a file of the config folder"}},
        {"exec /etc/passwd", {"/etc/passwd is not a file of the config folder"}},
        {"exec sub", {"sub is not a regular file: ignored"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.console) << c.line;
}

TEST_F(Config, FilesThatRunEachOtherStop)
{
    Write("loop.cfg", "exec loop.cfg\nfov 100\n");
    EXPECT_EQ(Run("exec loop.cfg"), Lines{"loop.cfg line 1 refused: exec loop.cfg"});
    EXPECT_EQ(GameSettings.fov, 100);
}

// ---- Writing ------------------------------------------------------------------------------

TEST_F(Config, NothingIsWrittenWhenNothingChanged)
{
    WriteConfigIfChanged();
    EXPECT_FALSE(fs::exists(ConfigPath())) << "no file for the defaults";

    const std::string handWritten = "// mine\nfov 100\nfov 100\n";
    Write(ConfigFileName, handWritten);
    Restart();
    ReadConfig();
    const auto before = fs::last_write_time(ConfigPath());
    Run("sensitivity 3; sensitivity 7; fov 100");  // changed, and changed back
    WriteConfigIfChanged();
    EXPECT_EQ(Read(ConfigFileName), handWritten);
    EXPECT_EQ(fs::last_write_time(ConfigPath()), before);

    Run("sensitivity 3");
    WriteConfigIfChanged();
    EXPECT_EQ(Commands(Read(ConfigFileName)), (Lines{"fov 100", "sensitivity 3"}));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), ConfigFileName) << "a temporary file is left";
}

TEST_F(Config, WriteconfigWritesNowAndTheEndThenHasNothingNew)
{
    Run("fov 100");
    std::string said;
    for (const std::string& line : Run("WriteConfig"))
        said += line;
    EXPECT_EQ(said, ConfigFolder() + ConfigFileName + " written");
    EXPECT_EQ(Commands(Read(ConfigFileName)), Lines{"fov 100"});
    const auto before = fs::last_write_time(ConfigPath());
    WriteConfigIfChanged();
    EXPECT_EQ(fs::last_write_time(ConfigPath()), before);
}

TEST_F(Config, AFolderThatCannotBeMadeIsNamed)
{
    Write("plain", "a file, not a folder");
    const Environment environment({{"QUORVEL_CONFIG_DIR", (fs::path(folder) / "plain" / "sub").string()}});
    Run("fov 100");
    std::string said;
    for (const std::string& line : Run("writeconfig"))
        said += line;
    EXPECT_EQ(said.rfind("config.cfg not written: cannot make the folder " + (fs::path(folder) / "plain").string(), 0), 0u)
        << said;
}

#ifndef _WIN32
// Room for the line on standard error, not for the new file.
void FilesOfAtMost512Bytes()
{
    rlimit small = {};
    small.rlim_cur = small.rlim_max = 512;
    setrlimit(RLIMIT_FSIZE, &small);
}

// A disk that fills while the new file is written: the old file stays as it was, the
// temporary one goes, and one line on standard error says why.
TEST_F(Config, AFullDiskLeavesTheOldFile)
{
    const std::string old = "fov 100\n";
    Write(ConfigFileName, old);
    Restart();
    ReadConfig();
    for (char key = 'a'; key <= 'z'; ++key)
        Run(std::string("bind ") + key + " say something long enough");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FilesOfAtMost512Bytes();
            std::signal(SIGXFSZ, SIG_IGN);
            WriteConfigIfChanged();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "Quorvel 3D: config.cfg not written: cannot write .*config\\.cfg\\..*\\.tmp: File too large");
    EXPECT_EQ(Read(ConfigFileName), old);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), ConfigFileName) << "a temporary file is left";
}
#endif

}  // namespace
