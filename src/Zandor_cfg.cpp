// Settings and bindings kept between runs. A file of commands holds only what sets
// something (the settings, the name, bindings, other files); each of its lines runs
// silently through the interpreter, and a line whose commands print anything (an unknown
// word, a value out of range, a lone "bind f1") is refused and named instead.
#include "Zandor_cfg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "files.h"

namespace {

const std::string_view FileCommands[] = {
    "fov", "sensitivity", "cl_forwardspeed", "cl_sidespeed", "name", "bind", "exec",
};

const std::string ConfigHeader =
    "// Quorvel 3D: the settings and bindings that differ from their defaults.\n"
    "// The game writes this file anew when it ends; keep lines of your own in another\n"
    "// file of this folder and run it with exec.\n";

// What config.cfg keeps; compared at the end with what the file left.
struct Kept_t {
    int32_t fov;
    float sensitivity, cl_forwardspeed, cl_sidespeed;
    std::string name;
    std::array<std::string, BindingCount> bindings;
    bool operator==(const Kept_t&) const = default;
};

// The settings and name the player gave: while a demo plays, the game runs with the demo's
// speeds and name, and the player's wait aside.
GameSettings_t OwnSettings()
{
    GameSettings_t own = GameSettings;
    if (const DemoState_t* aside = GameAside(); aside && !aside->players.empty()) {
        own.cl_forwardspeed = aside->players[LocalPlayer].forwardSpeed;
        own.cl_sidespeed = aside->players[LocalPlayer].sideSpeed;
    }
    return own;
}

std::string OwnName()
{
    const DemoState_t* aside = GameAside();
    return aside && !aside->names.empty() ? aside->names[LocalPlayer] : PlayerNames[LocalPlayer];
}

Kept_t KeptNow()
{
    const GameSettings_t own = OwnSettings();
    Kept_t kept{own.fov, own.sensitivity, own.cl_forwardspeed, own.cl_sidespeed, OwnName(), {}};
    for (int i = 0; i < BindingCount; ++i)
        kept.bindings[i] = WithoutPadding(BindingTable[i].command);
    return kept;
}

std::optional<Kept_t> KeptAtRead;  // none until ReadConfig: nothing is written before
int ExecDepth = 0;
// The last read of config.cfg found it but could not run it: what the player wrote there
// is not in the game, so writing the file would lose it.
bool ConfigKept = false;

// What exec has run for the present line of commands; once spent, every file still
// running stops.
struct ExecBudget_t {
    int files = 0, lines = 0;
    bool spent = false;
};
ExecBudget_t ExecBudget;

void PrintBlock(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        ConsolePrint(lines[i], i + 1 == lines.size());
}

// What a file says of itself shows even inside a held line.
void PrintThroughHold(const std::vector<std::string>& lines)
{
    const ConsoleHold_t outer = ConsoleHold;
    ConsoleHold.active = false;
    PrintBlock(lines);
    ConsoleHold = outer;
}

// One more file or line of the budget; the first one too many ends the budget, with a line.
bool Spend(int& used, int budget, const std::string& what)
{
    if (ExecBudget.spent)
        return false;
    if (++used <= budget)
        return true;
    ExecBudget.spent = true;
    PrintThroughHold({"exec stopped after " + std::to_string(budget) + " " + what + ": the rest is not run"});
    return false;
}

bool IsFileCommand(std::string_view command)
{
    const std::string word = AnsiLower(SplitWords(command)[0]);
    return std::find(std::begin(FileCommands), std::end(FileCommands), word) != std::end(FileCommands);
}

// One line of a file, run with the console held; false when it is refused.
bool RunFileLine(std::string_view line)
{
    const std::vector<std::string_view> commands = SplitCommands(line);
    if (!std::all_of(commands.begin(), commands.end(), IsFileCommand))
        return false;
    const ConsoleHold_t outer = ConsoleHold;
    ConsoleHold = {true, 0};
    for (std::string_view command : commands)
        if (!ExecBudget.spent)
            ExecuteCommand(command, true);
    const bool quiet = ConsoleHold.held == 0;
    ConsoleHold = outer;
    return quiet;
}

bool IsBlankOrComment(std::string_view line)
{
    const size_t start = line.find_first_not_of(' ');
    return start == std::string_view::npos || line.substr(start, 2) == "//";
}

// Every line in order, while the budget lasts and until the end is asked for; the refused
// ones are named with their numbers, at most five, then how many more. That report is the
// file's own output and shows even inside a held line. A file outside the config folder is
// named without its lines.
void RunCommandText(const std::string& name, std::string_view text, bool showLines)
{
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    std::vector<std::string> report;
    int more = 0;
    for (int number = 1; !text.empty() && !ExecBudget.spent && !plat::AppTerminated(); ++number) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (IsBlankOrComment(line))
            continue;
        if (!Spend(ExecBudget.lines, ExecLineBudget, "lines"))
            break;
        if (RunFileLine(line))
            continue;
        const std::string refused = name + " line " + std::to_string(number) + " refused";
        if (report.size() < RefusedLinesShown)
            report.push_back(showLines ? (refused + ": " + std::string(line)).substr(0, ConsoleColumns) : refused);
        else
            ++more;
    }
    if (more > 0)
        report.push_back(name + ": " + std::to_string(more) + (more == 1 ? " more line" : " more lines") + " refused");
    PrintThroughHold(report);
}

// The text of a file of the config folder, and whether it really lies there; false, with
// the reason printed, when it cannot be run. exec is stricter than start-up: a missing file
// is an error, and so is one that a link leads out of the folder to. A config.cfg that is
// there and cannot be run is kept from then on.
bool ReadCommandFile(const std::string& name, bool exec, std::string& text, bool& inside)
{
    std::string error, realPath;
    const plat::ReadResult result = plat::ReadWholeFile(ConfigFolder() + name, CommandFileLimit, text, realPath, error);
    if (name == ConfigFileName)
        ConfigKept = result != plat::ReadResult::Read && result != plat::ReadResult::Missing;
    switch (result) {
    case plat::ReadResult::Read:
        inside = plat::IsInsideFolder(realPath, plat::UserConfigFolder());
        if (inside || !exec)
            return true;
        text.clear();
        ConsolePrint(name + " leads out of the config folder: ignored", true);
        return false;
    case plat::ReadResult::Missing:
        if (exec)
            ConsolePrint(name + ": no such file", true);
        return false;
    case plat::ReadResult::NotRegular:
        ConsolePrint(name + " is not a regular file: ignored", true);
        return false;
    case plat::ReadResult::TooLarge:
        ConsolePrint(name + " is larger than 64 KB: ignored", true);
        return false;
    case plat::ReadResult::Failed:
        ConsolePrint(name + " cannot be read (" + error + "): ignored", true);
        return false;
    }
    return false;
}

// The line of the file that sets a value, when replaying it gives back exactly that value:
// a ";" would cut it, a line break end it, and bind adds its blanks again.
std::optional<std::string> LineThatGives(std::string line, const std::function<bool(const Words&)>& gives)
{
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.find_first_of(";\r\n") != std::string::npos || !gives(SplitWords(line)))
        return std::nullopt;
    return line;
}

// The file written, and what is then kept; false with the reason.
bool WriteConfigFile(std::vector<std::string>& notSaved, std::string& error)
{
    const std::string folder = ConfigFolder();
    if (folder.empty()) {
        error = "no config folder (set QUORVEL_CONFIG_DIR)";
        return false;
    }
    std::error_code ignored;
    if (ConfigKept && std::filesystem::symlink_status(folder + ConfigFileName, ignored).type() !=
                          std::filesystem::file_type::not_found) {
        error = "it could not be read: kept as it was";
        return false;
    }
    if (!plat::ReplaceFileText(folder + ConfigFileName, ConfigText(notSaved), error))
        return false;
    KeptAtRead = KeptNow();
    return true;
}

void RunFile(const std::string& name, bool exec)
{
    std::string text;
    bool inside = false;
    if (ReadCommandFile(name, exec, text, inside))
        RunCommandText(name, text, inside);
}

}  // namespace

std::string ConfigFolder()
{
    const std::string folder = plat::UserConfigFolder();
    return folder.empty() ? folder : folder + plat::PathSeparator;
}

bool IsConfigFileName(std::string_view name)
{
    if (name.empty() || name.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos)
        return false;
    for (size_t start = 0;;) {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

void ReadConfig()
{
    RenewExecBudget();
    ConfigKept = false;
    if (!ConfigFolder().empty()) {
        plat::RemoveStaleTemporaries(ConfigFolder() + ConfigFileName);
        Spend(ExecBudget.files, ExecFileBudget, "files");
        RunFile(ConfigFileName, false);
    }
    KeptAtRead = KeptNow();
}

void RenewExecBudget()
{
    if (ExecDepth == 0)
        ExecBudget = {};
}

void ExecFile(const std::string& name)
{
    if (name.empty())
        ConsolePrint("EXEC [FILE]", true);
    else if (!IsConfigFileName(name))
        ConsolePrint(name + " is not a file of the config folder", true);
    else if (ConfigFolder().empty())
        ConsolePrint("No config folder (set QUORVEL_CONFIG_DIR)", true);
    else if (ExecDepth >= MaxExecDepth)
        ConsolePrint(name + ": files run each other too deep", true);
    else if (Spend(ExecBudget.files, ExecFileBudget, "files")) {
        ++ExecDepth;
        RunFile(name, true);
        --ExecDepth;
    }
}

std::string ConfigText(std::vector<std::string>& notSaved)
{
    const GameSettings_t now = OwnSettings();
    const GameSettings_t standard;
    const struct {
        const char* command;
        double value, standard;
    } settings[] = {
        {"fov",             static_cast<double>(now.fov), static_cast<double>(standard.fov)},
        {"sensitivity",     now.sensitivity,              standard.sensitivity},
        {"cl_forwardspeed", now.cl_forwardspeed,          standard.cl_forwardspeed},
        {"cl_sidespeed",    now.cl_sidespeed,             standard.cl_sidespeed},
    };
    std::string text = ConfigHeader;
    for (const auto& setting : settings)
        if (setting.value != setting.standard)
            text += std::string(setting.command) + " " + std::to_string(Trunc(setting.value)) + "\n";

    const std::string name = OwnName();
    if (name != DefaultLocalName) {
        const auto line = LineThatGives("name " + name, [&](const Words& w) { return w[1] == name; });
        if (line)
            text += *line + "\n";
        else
            notSaved.push_back("The name is not saved: no command gives it back");
    }
    for (int i = 0; i < BindingCount; ++i) {
        const Key_t& key = BindingTable[i];
        if (key.name.empty() || HoldsDefaultCommand(i))
            continue;
        const auto line = LineThatGives("bind " + key.name + " " + key.command, [&](const Words& w) {
            return w[0] == "bind" && w[1] == key.name && w[2] + " " + w[3] + " " + w[4] == key.command;
        });
        if (line)
            text += *line + "\n";
        else
            notSaved.push_back("The binding of " + key.name + " is not saved: no command gives it back");
    }
    return text;
}

void WriteConfigNow()
{
    std::vector<std::string> report;
    std::string error;
    if (WriteConfigFile(report, error))
        report.push_back(ConfigFolder() + ConfigFileName + " written");
    else
        report.push_back(std::string(ConfigFileName) + " not written: " + error);
    PrintBlock(report);
}

void WriteConfigIfChanged()
{
    if (!KeptAtRead || *KeptAtRead == KeptNow())
        return;
    std::vector<std::string> notSaved;
    std::string error;
    const bool written = WriteConfigFile(notSaved, error);
    for (const std::string& line : notSaved)
        std::fprintf(stderr, "Quorvel 3D: %s\n", line.c_str());
    if (!written)
        std::fprintf(stderr, "Quorvel 3D: %s not written: %s\n", ConfigFileName, error.c_str());
}

void ForgetConfigRead()
{
    KeptAtRead.reset();
    ConfigKept = false;
    ExecDepth = 0;
    ExecBudget = {};
}
