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

// Windows-1252 letters whose two cases do not lie 0x20 apart.
constexpr std::pair<unsigned char, unsigned char> AnsiCasePairs[] = {
    {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF},
};

unsigned char AnsiLowerChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    for (const auto& [upper, lower] : AnsiCasePairs)
        if (c == upper)
            return lower;
    return c;
}

unsigned char AnsiUpperChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    for (const auto& [upper, lower] : AnsiCasePairs)
        if (c == lower)
            return upper;
    return c;
}

std::string MapBytes(std::string_view text, unsigned char (*map)(unsigned char))
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return result;
}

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

std::string AnsiLower(std::string_view text)
{
    return MapBytes(text, AnsiLowerChar);
}

std::string AnsiUpper(std::string_view text)
{
    return MapBytes(text, AnsiUpperChar);
}

bool IsDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

Words SplitWords(std::string_view text)
{
    Words words;
    size_t pos = 0;
    for (std::string& word : words) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            break;
        const size_t end = std::min(text.find(' ', pos), text.size());
        word = text.substr(pos, end - pos);
        pos = end;
    }
    return words;
}

std::vector<std::string_view> SplitCommands(std::string_view line)
{
    std::vector<std::string_view> commands;
    if (!line.empty() && line.front() == ';')
        line.remove_prefix(1);
    while (!line.empty()) {
        const size_t cut = line.find(';');
        commands.push_back(line.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        line.remove_prefix(cut + 1);
    }
    return commands;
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
