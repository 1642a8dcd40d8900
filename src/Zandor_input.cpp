// Key names and the binding table.
#include "Zandor_input.h"

Key_t BindingTable[BindingCount];

void InitKeyTable() {}
int FindKey(std::string_view) { return -1; }
void BindKey(std::string_view, const std::string&) {}
