// Settings and bindings kept between runs: where the file lives, what it holds, how its
// lines are run and refused, exec, and when and how it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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

    // The console's lines as one text: what a long line said before it was cut into rows.
    static std::string Said(const Lines& lines)
    {
        std::string said;
        for (const std::string& line : lines)
            said += line;
        return said;
    }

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

    // A folder beside the config folder, for what links lead out to.
    fs::path Outside() const
    {
        const fs::path outside = fs::path(folder).concat("-outside");
        fs::create_directories(outside);
        return outside;
    }

    // The names of the config folder's entries that end in ".tmp".
    Lines Temporaries(const fs::path& in) const
    {
        Lines names;
        for (const auto& entry : fs::directory_iterator(in))
            if (entry.path().extension() == ".tmp")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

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

// A line is kept or refused by what its commands did, not by what they said: a file's own
// commands, added as any unit adds its rows, one that speaks and does, one that fails silently.
int LoudRuns = 0;
const Command_t FileTestCommands[] = {
    {{"test_loud"}, Reach::Player, nullptr,
     [](const Words&) {
         ++LoudRuns;
         CommandPrint("done, and said so", true);
         return CommandResult::Done;
     },
     {}, InFiles},
    {{"test_silent_failure"}, Reach::Player, nullptr, [](const Words&) { return CommandResult::Failed; }, {}, InFiles},
};

TEST_F(Config, ALineIsRefusedByWhatItsCommandsDid)
{
    AddCommands(FileTestCommands);
    LoudRuns = 0;
    Write(ConfigFileName,
          "test_loud\n"
          "test_silent_failure\n"
          "test_silent_failure; fov 100\n"  // every command of a refused line still runs
          "test_loud; bind f kill\n");
    Restart();
    ReadConfig();
    EXPECT_EQ(Console(), (Lines{"config.cfg line 2 refused: test_silent_failure",
                                "config.cfg line 3 refused: test_silent_failure; fov 100"}));
    EXPECT_EQ(LoudRuns, 2);
    EXPECT_EQ(GameSettings.fov, 100);
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ");
    EXPECT_EQ(Run("test_loud"), Lines{"done, and said so"}) << "typed, it speaks";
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

#ifdef __linux__
const char* const KernelSymbols = "/proc/kallsyms";
#endif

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
#ifdef __linux__
        // Its size reads 0, and it holds megabytes: what is read counts, not what was said.
        {"a link to a file of /proc", [](const fs::path& p, const std::string&) { fs::create_symlink(KernelSymbols, p); },
         {"config.cfg is larger than 64 KB: ignored"}, 90},
#endif
    };
#ifdef __linux__
    std::ifstream symbols(KernelSymbols);
    const std::string held{std::istreambuf_iterator<char>(symbols), std::istreambuf_iterator<char>()};
    ASSERT_EQ(fs::file_size(KernelSymbols), 0u);
    ASSERT_GT(held.size(), CommandFileLimit) << KernelSymbols << " holds no more than a config.cfg may";
#endif
    for (const Case& c : cases) {
        fs::remove_all(ConfigPath());
        c.make(ConfigPath(), good);
        Restart();
        ReadConfig();
        EXPECT_EQ(Console(), c.console) << c.what;
        EXPECT_EQ(GameSettings.fov, c.fov) << c.what;
    }
}

// A config.cfg the game could not run holds what the player wrote, which this run does not
// have: it stays as it is, whatever the run changes. The end of the game says so once on
// standard error, and writeconfig says why it does not write.
TEST_F(Config, AFileThatCouldNotBeRunIsKept)
{
    using Hold = std::shared_ptr<void>;  // what keeps a file unreadable while the game reads it
    struct Case {
        const char* what;
        std::function<Hold(const fs::path&)> make;
        std::string ignored;
    };
    const Case cases[] = {
        {"70 194 bytes", [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "bind f kill\n" << std::string(70194 - 12, '\n');
             return Hold();
         }, "config.cfg is larger than 64 KB: ignored"},
        {"a folder", [](const fs::path& p) {
             fs::create_directory(p);
             std::ofstream(p / "mine.cfg") << "bind f kill\n";
             return Hold();
         }, "config.cfg is not a regular file: ignored"},
#ifdef _WIN32
        {"a file another program holds", [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "bind f kill\n";
             const HANDLE held = CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             return Hold(held, [](void* h) { CloseHandle(h); });
         }, "config.cfg cannot be read ("},
#else
        // (The tests run as root too, whom no permission keeps out: a loop of links does.)
        {"a link to itself", [](const fs::path& p) {
             fs::create_symlink(p.filename(), p);
             return Hold();
         }, "config.cfg cannot be read (Too many levels of symbolic links): ignored"},
#endif
    };
    const auto state = [](const fs::path& p) {
        if (fs::is_symlink(p))
            return "a link to " + fs::read_symlink(p).string();
        if (fs::is_directory(p))
            return "a folder of " + std::to_string(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ConfigPath());
        Hold hold = c.make(ConfigPath());
        Restart();
        ReadConfig();
        EXPECT_EQ(Said(Console()).rfind(c.ignored, 0), 0u) << Said(Console());
        EXPECT_EQ(Run("fov 99; bind f +forward"), Lines{});
        EXPECT_EQ(Run("writeconfig"), Lines{"config.cfg not written: it could not be read: kept as it was"});
        ::testing::internal::CaptureStderr();
        WriteConfigIfChanged();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Quorvel 3D: config.cfg not written: it could not be read: kept as it was\n");
        hold.reset();
        const std::string before = state(ConfigPath());
        fs::remove_all(ConfigPath());
        c.make(ConfigPath());
        EXPECT_EQ(state(ConfigPath()), before) << "what the player wrote is as it was";
        EXPECT_EQ(Temporaries(folder), Lines{});
    }
}

// Once the player moves the refused file away, or mends it and runs it, it is written again.
TEST_F(Config, ARefusedFileMovedAwayOrMendedIsWrittenAgain)
{
    const std::string large = "bind f kill\n" + std::string(CommandFileLimit, '\n');
    Write(ConfigFileName, large);
    Restart();
    ReadConfig();
    Run("fov 99");
    fs::rename(ConfigPath(), fs::path(folder) / "large.cfg");
    WriteConfigIfChanged();
    EXPECT_EQ(Commands(Read(ConfigFileName)), Lines{"fov 99"});
    EXPECT_EQ(Read("large.cfg"), large);

    Write(ConfigFileName, large);
    Restart();
    ReadConfig();
    Write(ConfigFileName, "bind f kill\n");
    EXPECT_EQ(Run("exec config.cfg; fov 99"), Lines{});
    WriteConfigIfChanged();
    EXPECT_EQ(Commands(Read(ConfigFileName)), (Lines{"fov 99", "bind f kill"}));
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

    // A chain of files, each setting its number and running the next: eight run.
    const auto file = [](int k) { return std::string("d").append(std::to_string(k)).append(".cfg"); };
    for (int k = 1; k <= 10; ++k)
        Write(file(k), "fov " + std::to_string(10 + k) + "\nexec " + file(k + 1) + "\n");
    EXPECT_EQ(Run("exec d1.cfg"), Lines{"d8.cfg line 2 refused: exec d9.cfg"});
    EXPECT_EQ(GameSettings.fov, 18);
}

const std::string FilesSpent = "exec stopped after 64 files: the rest is not run";
const std::string LinesSpent = "exec stopped after 65536 lines: the rest is not run";

size_t Times(const Lines& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A line of eight execs of the file itself: its depth alone would let 8^8 files run. The
// budget ends it at start-up and typed in the console, with one line, and the next typed
// line has a budget of its own.
TEST_F(Config, ExecFanOutEndsAtTheBudget)
{
    const auto fanOut = [](const std::string& name) {
        std::string line;
        for (int i = 0; i < 8; ++i)
            line += (i ? "; exec " : "exec ") + name;
        return line + "\n";
    };
    Write(ConfigFileName, fanOut(ConfigFileName));
    Restart();
    ReadConfig();
    EXPECT_EQ(Times(Console(), FilesSpent), 1u) << "at start-up";

    Write("fan.cfg", fanOut("fan.cfg"));
    EXPECT_EQ(Times(Run("exec fan.cfg"), FilesSpent), 1u) << "typed";
    EXPECT_EQ(Times(Run("exec fan.cfg"), FilesSpent), 1u) << "typed again";

    Write("one.cfg", "fov 100\n");
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "exec one.cfg;";
    EXPECT_EQ(Run(many), Lines{FilesSpent}) << "one typed line of many";
    EXPECT_EQ(Run("exec one.cfg"), Lines{}) << "the next line";
}

// The budget counts every file a line leads to, the first one included, and what comes
// after the file too many is not run.
TEST_F(Config, ExecBudgetCountsFilesAndLines)
{
    std::string wide;
    for (int i = 0; i < ExecFileBudget - 2; ++i)
        wide += "exec one.cfg\n";
    wide += "bind f kill\nexec one.cfg\nbind e kill\nexec one.cfg\nbind g kill\n";
    Write("wide.cfg", wide);
    Write("one.cfg", "fov 100\n");
    EXPECT_EQ(Run("exec wide.cfg"), Lines{FilesSpent});
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ") << "after file 63";
    EXPECT_EQ(BindingTable[KeyE].command, "kill  ") << "after file 64";
    EXPECT_EQ(BindingTable['G'].command, DefaultCommand('G')) << "after file 65";

    std::string lines;
    while (lines.size() + 8 <= CommandFileLimit)
        lines += "fov 100\n";
    Write("lines.cfg", lines);
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "exec lines.cfg\n";
    Write("nine.cfg", nine + "sensitivity 7\n");
    EXPECT_EQ(Run("exec nine.cfg"), Lines{LinesSpent});
    EXPECT_EQ(GameSettings.sensitivity, GameSettings_t{}.sensitivity) << "the line after the budget ran";
}

#ifndef _WIN32
// A link inside the folder is followed; one that leads out of it is not, and nothing of
// the outside file reaches the console.
TEST_F(Config, ExecRefusesAFileALinkLeadsOutOfTheFolder)
{
    const fs::path outside = Outside();
    std::ofstream(outside / "secret.cfg") << "fov 100\nthe secret words\n";
    fs::create_symlink(outside / "secret.cfg", fs::path(folder) / "out.cfg");
    fs::create_symlink(outside, fs::path(folder) / "away");
    fs::create_directories(fs::path(folder) / "sub");
    Write("sub/keys.cfg", "bind f kill\n");
    fs::create_symlink("sub/keys.cfg", fs::path(folder) / "keys.cfg");
    EXPECT_EQ(Run("exec out.cfg"), Lines{"out.cfg leads out of the config folder: ignored"});
    EXPECT_EQ(Run("exec away/secret.cfg"), Lines{"away/secret.cfg leads out of the config folder: ignored"});
    EXPECT_EQ(GameSettings.fov, GameSettings_t{}.fov);
    EXPECT_EQ(Run("exec keys.cfg"), Lines{});
    EXPECT_EQ(BindingTable[KeyF].command, "kill  ");
}

// A config.cfg that is a link (to a file kept with the player's other settings, say) is
// read through it, its refused lines named without their text, and written through it:
// the new file goes beside the one the link leads to, and the link stays.
TEST_F(Config, AConfigFileThatIsALinkIsReadAndWrittenThroughIt)
{
    const fs::path target = Outside() / "quorvel.cfg";
    std::ofstream(target) << "fov 100\nthe secret words\n";
    fs::create_symlink(target, ConfigPath());
    Restart();
    ReadConfig();
    EXPECT_EQ(Console(), Lines{"config.cfg line 2 refused"});
    EXPECT_EQ(GameSettings.fov, 100);
    Run("sensitivity 3");
    WriteConfigIfChanged();
    EXPECT_EQ(fs::read_symlink(ConfigPath()), target);
    std::ifstream in(target);
    EXPECT_EQ(Commands(std::string(std::istreambuf_iterator<char>(in), {})), (Lines{"fov 100", "sensitivity 3"}));
    EXPECT_EQ(Temporaries(folder), Lines{});
    EXPECT_EQ(Temporaries(Outside()), Lines{});

    fs::remove(target);
    Run("fov 101");
    EXPECT_EQ(Said(Run("writeconfig")),
              "config.cfg not written: cannot follow the link " + ConfigPath().string() + ": No such file or directory");
    EXPECT_TRUE(fs::is_symlink(ConfigPath()));
}

// Folders the game makes for the player's files are the player's alone.
TEST_F(Config, MadeFoldersArePrivate)
{
    const fs::path deeper = fs::path(folder) / "new" / "deeper";
    const Environment environment({{"QUORVEL_CONFIG_DIR", deeper.string()}});
    Run("fov 100");
    Run("writeconfig");
    ASSERT_TRUE(fs::exists(deeper / ConfigFileName));
    for (const fs::path& made : {deeper.parent_path(), deeper}) {
        struct stat status = {};
        ASSERT_EQ(stat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
    }
    std::string error;
    EXPECT_TRUE(plat::MakeConfigFolder(deeper.string(), error)) << "a folder that is there";
}
#endif

// A write cut short by a crash leaves its temporary file; the next start removes those of
// games that no longer run, and leaves whatever else it finds.
TEST_F(Config, StartUpRemovesWhatCutShortWritesLeft)
{
    // Beyond the largest process id of either system.
    const unsigned long gone[] = {999999996, 999999992};
#ifdef _WIN32
    const unsigned long running = GetCurrentProcessId();
#else
    const pid_t running = getppid();
#endif
    const auto temporary = [](auto pid) { return std::string(ConfigFileName) + "." + std::to_string(pid) + ".tmp"; };
    const Lines kept = {temporary(gone[1]), temporary(running), "config.cfg.abc.tmp", "keys.cfg." + std::to_string(gone[0]) + ".tmp"};
    for (const std::string& name : kept)
        Write(name, "fov 100\n");
    Write(temporary(gone[0]), "fov 100\n");
    // A game of another machine sharing the folder, its process unseen here, still writing.
#ifdef _WIN32
    std::ofstream writing(fs::path(folder) / temporary(gone[1]), std::ios::app);
#else
    const int writing = open((fs::path(folder) / temporary(gone[1])).c_str(), O_RDONLY | O_CLOEXEC);
    flock(writing, LOCK_EX);
#endif
    Restart();
    ReadConfig();
#ifndef _WIN32
    close(writing);
#endif
    Lines expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Temporaries(folder), expected);
    EXPECT_EQ(Console(), Lines{});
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
    // Changed by hand since: a write at the end would put the game's text back.
    const std::string edited = "// edited while the game ran\nfov 100\n";
    Write(ConfigFileName, edited);
    WriteConfigIfChanged();
    EXPECT_EQ(Read(ConfigFileName), edited);
}

// No config.cfg when the game started: the one writeconfig makes is the game's own, written
// again whenever the settings change.
TEST_F(Config, AFileMadeThisRunIsTheGamesToWriteAgain)
{
    Run("fov 100; writeconfig");
    ASSERT_EQ(Commands(Read(ConfigFileName)), Lines{"fov 100"});
    Run("fov 110; writeconfig");
    EXPECT_EQ(Commands(Read(ConfigFileName)), Lines{"fov 110"});
    Run("fov 120");
    WriteConfigIfChanged();
    EXPECT_EQ(Commands(Read(ConfigFileName)), Lines{"fov 120"});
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
