// Key names and the binding table: every key and the two mouse buttons map to a command line.
#pragma once
#include <string>
#include <string_view>

struct Key_t {
    std::string name;     // lower case; empty for codes without a name
    std::string command;  // empty when unbound
};

constexpr int BindingCount = 255;
extern Key_t BindingTable[BindingCount];  // Windows virtual-key codes; left mouse 0, right mouse 1

void InitKeyTable();
int FindKey(std::string_view name);  // index, or -1
void BindKey(std::string_view name, const std::string& command);
// The command an entry holds after InitKeyTable; empty for keys unbound by default.
std::string DefaultCommand(int code);
