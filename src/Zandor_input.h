// Key names and the binding table: every key and the two mouse buttons map to a command line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct Key_t {
    std::string name;     // lower case; empty for codes without a name
    std::string command;  // empty when unbound
};

constexpr int BindingCount = 255;
extern Key_t BindingTable[BindingCount];  // Windows virtual-key codes, and the mouse's entries
// Codes no key has. A notch of the wheel is a press and a release at once.
constexpr int LeftMouseEntry = 0;
constexpr int RightMouseEntry = 1;
constexpr int MiddleMouseEntry = 2;
constexpr int WheelUpEntry = 3;
constexpr int WheelDownEntry = 4;

void InitKeyTable();
int FindKey(std::string_view name);  // index, or -1
// False, with "Unknown key " and the name said, for a name no key has.
bool BindKey(std::string_view name, const std::string& command);
// The command an entry holds after InitKeyTable; empty for keys unbound by default.
std::string DefaultCommand(int code);
// A command without the blanks bind pads it with at its end, which change nothing it runs.
std::string_view WithoutPadding(std::string_view command);
// True when the entry holds its default command, bind's padding aside.
bool HoldsDefaultCommand(int code);

// A key or button belongs, while it is down, to the window that had the keyboard when it
// went down: only that window sees its repeats and its release.
enum class KeyOwner : uint8_t { None, Game, Console };
extern KeyOwner KeyOwners[BindingCount];

// A key went down (or repeats) in a window: true when it is that window's, false when it
// went down in the other one. A fresh press is always the window's: the key was let go in
// between, perhaps while the keyboard was with another program, whose release we never saw.
// Entries outside the table always belong to the window.
bool ClaimKey(int entry, KeyOwner window, bool repeat);
// A key came up in a window: true when it had gone down there; it is nobody's after that.
bool ReleaseKey(int entry, KeyOwner window);
bool KeyHeldBy(int entry, KeyOwner window);
// The key or button whose press binding the game window is running; -1 when none.
extern int KeyBeingPressed;
// Every key up (start-up, tests).
void ResetKeyOwners();
