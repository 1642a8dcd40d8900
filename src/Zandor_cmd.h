// The command interpreter: lines cut at ";" into commands, commands into words, and the
// table of commands that units fill with their own rows. It knows no window: what it says
// goes through one output function, which the game's console provides.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_words.h"

// The value of a text of digits; anything beyond a 32-bit integer gives INT32_MAX + 1,
// which every range rejects.
int64_t DigitsValue(std::string_view digits);

// What a command did. A file of commands keeps a line only when every command of it is Done.
enum class CommandResult {
    Done,    // it did what it was asked
    Shown,   // it only showed something (a value, a binding, a block of text)
    Failed,  // unknown, refused, out of range, or missing what it needs
};

// While a demo plays, the match is the demo's: a command that acts on it would change the
// replay, and only the demo's own steps run it.
enum class Reach { Player, Match };

// Where else a command may come from than the console and the keys.
enum CommandPlaces : uint8_t {
    InFiles = 1,  // a line of config.cfg or of a file run with exec
    InSteps = 2,  // the commands a step lists, and a demo keeps, for what the match reads
};

using CommandAction = std::function<CommandResult(const Words& words)>;

struct Command_t {
    std::array<std::string_view, 2> words{};  // the command word, and another that means the same
    Reach reach = Reach::Player;
    bool (*condition)() = nullptr;          // null: always
    CommandAction action{};
    std::string_view help{};                // its line in the help block; empty for none
    uint8_t places = 0;                     // CommandPlaces
};

// Appends a unit's rows to the table; a table added before is not added again. A word is
// looked up from the first row on, so a row whose condition fails leaves the word to a later
// one; help lists the rows' lines in the order they were added.
void AddCommands(std::span<const Command_t> rows);
// True when every command of the line is one that may come from the place.
bool AllCommandsMayComeFrom(std::string_view line, CommandPlaces place);

// What the interpreter needs of the program it runs in: a way out for its messages, and
// word of the match and the files. The game's console and units fill it in; what is left
// empty is not there (a message goes nowhere, no demo plays).
struct CommandHost_t {
    // A text, and whether it ends its block of lines (the console draws a block once).
    void (*print)(const std::string& text, bool endsBlock) = nullptr;
    void (*clear)() = nullptr;       // help and about start on an empty output
    bool (*demoPlays)() = nullptr;   // the match is a demo's: rows of Reach::Match are refused
    void (*lineStarts)() = nullptr;  // a typed or bound line starts (files get a new budget)
};
extern CommandHost_t CommandHost;
void CommandPrint(const std::string& text, bool endsBlock);
void CommandPrintBlock(std::span<const std::string> lines);
// While a file of commands runs, what its commands print is dropped; the previous state.
bool HoldCommandOutput(bool held);

// Runs every command of the line in order. Typed in the console, unknown words are named.
void ExecuteCommandLine(std::string_view text, bool reportUnknown);
CommandResult ExecuteCommand(std::string_view text, bool reportUnknown);
// The commands a demo's step lists, acting on the demo's match.
void ReplayCommandLine(std::string_view text);
// The banner's and the about block's credit lines.
extern const char* const CreditLine;
extern const char* const ContactLine;
extern const char* const HomeSiteLine;
// The separator line that frames blocks of output: 60 "=".
extern std::string ConsoleSeparator;
// The interpreter's own rows: about and help.
void AddInterpreterCommands();
