// The game state that the command and console targets run on, and the rules every
// input must leave intact. A finding stops the run with the broken rule's name.
#pragma once
#include "fuzz_match.h"

// Once per run: a generated map.
void InitFuzzGame();
// Before every input: the local player and two bots respawned, default settings and
// bindings, an empty console without a window, the kill feed as at start.
void ResetFuzzGame();
// Settings within their ranges, counts within their tables, console rows of at most 60
// characters, bound commands as "bind" makes them, the bots and the kill feed untouched.
void CheckGameInvariants();
// The console's share of those: at most 32 rows of at most 60 characters, no redraw left running.
void CheckConsoleInvariants();
