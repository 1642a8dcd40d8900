// Key names and the binding table. Every key sits at its Windows virtual-key code, the
// mouse's buttons and wheel at 0 to 4, which no key has; a key without a name can never
// be bound. Dispatching the bound commands on key and button events is the main window's
// business.
#include "Zandor_input.h"

#include "Zandor_cmd.h"

Key_t BindingTable[BindingCount];

namespace {

struct KeyName_t {
    int code;
    const char* name;
};

const KeyName_t KeyNames[] = {
    {LeftMouseEntry, "leftmouse"}, {RightMouseEntry, "rightmouse"}, {MiddleMouseEntry, "middlemouse"},
    {WheelUpEntry, "mwheelup"}, {WheelDownEntry, "mwheeldown"},
    {8, "backspace"}, {9, "tab"}, {13, "enter"}, {16, "shift"}, {17, "control"}, {18, "alt"},
    {19, "pause"}, {20, "caps"}, {27, "escape"}, {32, "space"},
    {33, "pageup"}, {34, "pagedown"}, {35, "end"}, {36, "home"},
    {37, "left"}, {38, "up"}, {39, "right"}, {40, "down"}, {45, "insert"}, {46, "delete"},
    {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"}, {52, "4"},
    {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"},
    {65, "a"}, {66, "b"}, {67, "c"}, {68, "d"}, {69, "e"}, {70, "f"}, {71, "g"},
    {72, "h"}, {73, "i"}, {74, "j"}, {75, "k"}, {76, "l"}, {77, "m"}, {78, "n"},
    {79, "o"}, {80, "p"}, {81, "q"}, {82, "r"}, {83, "s"}, {84, "t"}, {85, "u"},
    {86, "v"}, {87, "w"}, {88, "x"}, {89, "y"}, {90, "z"},
    {91, "l_win"}, {92, "r_win"}, {93, "menu"},
    {96, "num_0"}, {97, "num_1"}, {98, "num_2"}, {99, "num_3"}, {100, "num_4"},
    {101, "num_5"}, {102, "num_6"}, {103, "num_7"}, {104, "num_8"}, {105, "num_9"},
    {106, "num_*"}, {107, "num_+"}, {109, "num_-"}, {110, "num_del"}, {111, "num_/"},
    {112, "f1"}, {113, "f2"}, {114, "f3"}, {115, "f4"}, {116, "f5"}, {117, "f6"},
    {118, "f7"}, {119, "f8"}, {120, "f9"}, {121, "f10"}, {122, "f11"}, {123, "f12"},
    {144, "num"}, {145, "scroll"},
    {186, ":"}, {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "grave"},
    {219, "["}, {220, "\\"}, {221, "]"}, {222, "'"},
};

// The grave accent's key also answers to its character, which the console types only
// within quotes (alone it puts the console away).
const KeyName_t OtherKeyNames[] = {{192, "`"}, {192, "\"`\""}};

struct DefaultBinding_t {
    int code;
    const char* command;
};

const DefaultBinding_t DefaultBindings[] = {
    {0, "+attack"},        // leftmouse
    {1, "jump"},           // rightmouse
    {27, "exit"},          // escape
    {32, "jump"},          // space
    {37, "+moveleft"},     // left
    {38, "+forward"},      // up
    {39, "+moveright"},    // right
    {40, "+back"},         // down
    {71, "+moveleft"},     // g
    {72, "+back"},         // h
    {74, "+moveright"},    // j
    {89, "+forward"},      // y
    {112, "help; console"},  // f1
    {192, "console"},      // grave accent
};

}  // namespace

void InitKeyTable()
{
    for (Key_t& key : BindingTable)
        key = Key_t{};
    for (const KeyName_t& key : KeyNames)
        BindingTable[key.code].name = key.name;
    for (const DefaultBinding_t& binding : DefaultBindings)
        BindingTable[binding.code].command = binding.command;
}

int FindKey(std::string_view name)
{
    // The nameless entries must not answer to an empty name.
    if (name.empty())
        return -1;
    const std::string wanted = AnsiLower(name);
    for (int i = 0; i < BindingCount; ++i)
        if (BindingTable[i].name == wanted)
            return i;
    for (const KeyName_t& key : OtherKeyNames)
        if (wanted == key.name)
            return key.code;
    return -1;
}

bool BindKey(std::string_view name, const std::string& command)
{
    const int key = FindKey(name);
    if (key == -1) {
        CommandPrint("Unknown key " + std::string(name), true);
        return false;
    }
    BindingTable[key].command = command;
    return true;
}

std::string DefaultCommand(int code)
{
    for (const DefaultBinding_t& binding : DefaultBindings)
        if (binding.code == code)
            return binding.command;
    return {};
}

std::string_view WithoutPadding(std::string_view command)
{
    return command.substr(0, command.find_last_not_of(' ') + 1);
}

bool HoldsDefaultCommand(int code)
{
    return WithoutPadding(BindingTable[code].command) == DefaultCommand(code);
}

// ---- Who holds a key -------------------------------------------------------------

KeyOwner KeyOwners[BindingCount];
int KeyBeingPressed = -1;

namespace {
bool InTable(int entry)
{
    return entry >= 0 && entry < BindingCount;
}
}  // namespace

bool ClaimKey(int entry, KeyOwner window, bool repeat)
{
    if (!InTable(entry))
        return true;
    if (repeat && KeyOwners[entry] != KeyOwner::None && KeyOwners[entry] != window)
        return false;
    KeyOwners[entry] = window;
    return true;
}

bool ReleaseKey(int entry, KeyOwner window)
{
    if (!InTable(entry))
        return true;
    const bool wasDown = KeyOwners[entry] == window;
    KeyOwners[entry] = KeyOwner::None;
    return wasDown;
}

bool KeyHeldBy(int entry, KeyOwner window)
{
    return InTable(entry) && KeyOwners[entry] == window;
}

void ResetKeyOwners()
{
    for (KeyOwner& owner : KeyOwners)
        owner = KeyOwner::None;
    KeyBeingPressed = -1;
}
