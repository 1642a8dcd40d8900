// The command interpreter and its table. A line holds commands separated by ";", a command
// is a word and up to four arguments; the interpreter itself keeps nothing between commands.
#include "Zandor_cmd.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

CommandHost_t CommandHost;
std::string ConsoleSeparator;

const char* const CreditLine = "Made by the Quorvel 3D project <quorvel@example.org>";
const char* const ContactLine = "E-mail: quorvel@example.org";
const char* const HomeSiteLine = "Home site: https://quorvel.example.org/";

namespace {

// The rows in the order they were added, and the tables they came from.
std::vector<const Command_t*> Rows;
std::vector<const Command_t*> TablesAdded;
bool OutputHeld = false;

void ClearOutput()
{
    if (CommandHost.clear)
        CommandHost.clear();
}

CommandResult PrintLines(std::initializer_list<std::string> lines)
{
    CommandPrintBlock(std::span<const std::string>(lines.begin(), lines.size()));
    return CommandResult::Shown;
}

// Every row's help line, in the order the rows were added.
CommandResult PrintHelp()
{
    ClearOutput();
    std::vector<std::string> lines = {ConsoleSeparator, " Quorvel 3D commands:", ""};
    for (const Command_t* row : Rows)
        if (!row->help.empty())
            lines.emplace_back(row->help);
    lines.insert(lines.end(), {"", " End.", ConsoleSeparator});
    CommandPrintBlock(lines);
    return CommandResult::Shown;
}

CommandResult PrintAbout()
{
    ClearOutput();
    return PrintLines({
        ConsoleSeparator,
        " About Quorvel 3D",
        "",
        std::string("   ") + CreditLine + ";",
        "   DXLibrary: Nuke_DX.lib;",
        "   GLLibrary: Standard opengl32.dll;",
        "",
        std::string("   ") + ContactLine + ";",
        std::string("   ") + HomeSiteLine,
        "",
        " End.",
        ConsoleSeparator,
    });
}

const Command_t InterpreterCommands[] = {
    {{"about"}, Reach::Player, nullptr, [](const Words&) { return PrintAbout(); }, "   About - show informations about us;"},
    {{"help"},  Reach::Player, nullptr, [](const Words&) { return PrintHelp(); },  "   Help - show help;"},
};

bool Named(const Command_t& row, std::string_view word)
{
    return std::any_of(row.words.begin(), row.words.end(),
                       [&](std::string_view alias) { return !alias.empty() && alias == word; });
}

// The places of the first row named `word` (lower case); none for a word no row has.
uint8_t PlacesOf(std::string_view word)
{
    for (const Command_t* row : Rows)
        if (Named(*row, word))
            return row->places;
    return 0;
}

// A demo's own commands act on the demo's match; the player's are refused while it plays.
enum class Origin { Player, Demo };

CommandResult RunCommand(std::string_view text, bool reportUnknown, Origin origin)
{
    const Words words = SplitWords(text);
    const std::string command = AnsiLower(words[0]);
    for (const Command_t* row : Rows) {
        if (!Named(*row, command))
            continue;
        if (row->reach == Reach::Match && origin == Origin::Player && CommandHost.demoPlays &&
            CommandHost.demoPlays()) {
            CommandPrint("Not while a demo plays", true);
            return CommandResult::Failed;
        }
        if (!row->condition || row->condition())
            return row->action(words);
    }
    if (reportUnknown)
        CommandPrint("Unknown command " + words[0], true);
    return CommandResult::Failed;
}

}  // namespace

int64_t DigitsValue(std::string_view digits)
{
    constexpr int64_t TooLarge = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value >= TooLarge)
            return TooLarge;
    }
    return value;
}

void AddCommands(std::span<const Command_t> rows)
{
    if (rows.empty() || std::find(TablesAdded.begin(), TablesAdded.end(), rows.data()) != TablesAdded.end())
        return;
    TablesAdded.push_back(rows.data());
    for (const Command_t& row : rows)
        Rows.push_back(&row);
}

bool AllCommandsMayComeFrom(std::string_view line, CommandPlaces place)
{
    const std::vector<std::string_view> commands = SplitCommands(line);
    return std::all_of(commands.begin(), commands.end(), [place](std::string_view command) {
        return (PlacesOf(AnsiLower(SplitWords(command)[0])) & place) != 0;
    });
}

void CommandPrint(const std::string& text, bool endsBlock)
{
    if (!OutputHeld && CommandHost.print)
        CommandHost.print(text, endsBlock);
}

void CommandPrintBlock(std::span<const std::string> lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        CommandPrint(lines[i], i + 1 == lines.size());
}

bool HoldCommandOutput(bool held)
{
    return std::exchange(OutputHeld, held);
}

CommandResult ExecuteCommand(std::string_view text, bool reportUnknown)
{
    return RunCommand(text, reportUnknown, Origin::Player);
}

void ExecuteCommandLine(std::string_view text, bool reportUnknown)
{
    // A command may rebind the very key whose text is running, or change the edit line:
    // run from a copy.
    const std::string line(text);
    if (CommandHost.lineStarts)
        CommandHost.lineStarts();
    for (std::string_view command : SplitCommands(line))
        RunCommand(command, reportUnknown, Origin::Player);
}

void ReplayCommandLine(std::string_view text)
{
    const std::string line(text);
    for (std::string_view command : SplitCommands(line))
        RunCommand(command, false, Origin::Demo);
}

void AddInterpreterCommands()
{
    AddCommands(InterpreterCommands);
}
