// Settings and bindings kept between runs. A file of commands holds only what sets
// something (the settings, bindings, other files); each of its lines runs silently through
// the interpreter, and a line with a command that did not do what it asked (an unknown word,
// a value out of range, a lone "bind f1" that only shows) is refused and named instead.
#include "Zandor_cfg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "Zandor_cmd.h"
#include "Zandor_con.h"
#include "Zandor_cvar.h"
#include "Zandor_demo.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_netgame.h"
#include "Zandor_plr.h"
#include "application.h"
#include "files.h"

namespace {

const std::string ConfigHeader =
    "// Quorvel 3D: the settings and bindings that differ from their defaults.\n"
    "// The game writes this file anew when it ends; keep lines of your own in another\n"
    "// file of this folder and run it with exec.\n";

// What config.cfg keeps; compared at the end with what the file left.
struct Kept_t {
    std::vector<std::string> settings;
    std::array<std::string, BindingCount> bindings;
    bool operator==(const Kept_t&) const = default;
};

// The value the player gave a setting: while a demo plays, the game runs with the demo's
// speeds and name, and the player's wait aside; in a network game the names are the
// server's, and the player's is the session's.
std::string OwnText(const Setting_t& setting)
{
    if (const std::string* name = SessionName(); name && setting.place == SettingPlace(&PlayerNames[0]))
        return *name;
    const DemoState_t* aside = GameAside();
    if (aside && !aside->players.empty() && setting.slot)
        return std::to_string(Trunc(aside->players[LocalPlayer].*setting.slot));
    if (aside && !aside->names.empty() && setting.place == SettingPlace(&PlayerNames[LocalPlayer]))
        return aside->names[LocalPlayer];
    return SettingText(setting);
}

Kept_t KeptNow()
{
    Kept_t kept;
    for (const Setting_t* setting : Settings())
        if (setting->places & InFiles)
            kept.settings.push_back(OwnText(*setting));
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

// What a file says of itself shows even inside a held line.
void PrintThroughHold(const std::vector<std::string>& lines)
{
    const bool held = HoldCommandOutput(false);
    CommandPrintBlock(lines);
    HoldCommandOutput(held);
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

// One line of a file, run with the output held; false when it is refused. Every command of
// a line runs, and the line is refused when one of them was not done.
bool RunFileLine(std::string_view line)
{
    if (!AllCommandsMayComeFrom(line, InFiles))
        return false;
    const bool held = HoldCommandOutput(true);
    bool done = true;
    for (std::string_view command : SplitCommands(line))
        if (!ExecBudget.spent)
            done = ExecuteCommand(command, true) == CommandResult::Done && done;
    HoldCommandOutput(held);
    return done;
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
        CommandPrint(name + " leads out of the config folder: ignored", true);
        return false;
    case plat::ReadResult::Missing:
        if (exec)
            CommandPrint(name + ": no such file", true);
        return false;
    case plat::ReadResult::NotRegular:
        CommandPrint(name + " is not a regular file: ignored", true);
        return false;
    case plat::ReadResult::TooLarge:
        CommandPrint(name + " is larger than 64 KB: ignored", true);
        return false;
    case plat::ReadResult::Failed:
        CommandPrint(name + " cannot be read (" + error + "): ignored", true);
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

bool RunFile(const std::string& name, bool exec)
{
    std::string text;
    bool inside = false;
    if (!ReadCommandFile(name, exec, text, inside))
        return false;
    RunCommandText(name, text, inside);
    return true;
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

CommandResult ExecFile(const std::string& name)
{
    const auto fails = [](const std::string& why) {
        CommandPrint(why, true);
        return CommandResult::Failed;
    };
    if (name.empty())
        return fails("EXEC [FILE]");
    if (!IsConfigFileName(name))
        return fails(name + " is not a file of the config folder");
    if (ConfigFolder().empty())
        return fails("No config folder (set QUORVEL_CONFIG_DIR)");
    if (ExecDepth >= MaxExecDepth)
        return fails(name + ": files run each other too deep");
    // A spent budget says so once, for every file it stops; the line is not refused for it.
    if (!Spend(ExecBudget.files, ExecFileBudget, "files"))
        return CommandResult::Done;
    ++ExecDepth;
    const bool ran = RunFile(name, true);
    --ExecDepth;
    return ran ? CommandResult::Done : CommandResult::Failed;
}

std::string ConfigText(std::vector<std::string>& notSaved)
{
    std::string text = ConfigHeader;
    // The numbers first, then the words, as the file has always had them.
    for (bool words : {false, true}) {
        for (const Setting_t* setting : Settings()) {
            const std::string value = OwnText(*setting);
            if (!(setting->places & InFiles) || IsWord(*setting) != words || value == DefaultText(*setting))
                continue;
            const auto line = LineThatGives(std::string(setting->name) + " " + value,
                                            [&](const Words& w) { return w[1] == value; });
            if (line)
                text += *line + "\n";
            else
                notSaved.push_back("The " + std::string(setting->name) + " is not saved: no command gives it back");
        }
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

CommandResult WriteConfigNow()
{
    std::vector<std::string> report;
    std::string error;
    const bool written = WriteConfigFile(report, error);
    if (written)
        report.push_back(ConfigFolder() + ConfigFileName + " written");
    else
        report.push_back(std::string(ConfigFileName) + " not written: " + error);
    CommandPrintBlock(report);
    return written ? CommandResult::Done : CommandResult::Failed;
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
