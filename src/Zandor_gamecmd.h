// The game's own commands and settings: the rows of the settings table, the player's moves
// and firing, bindings, files, demos and the end of the game, added in the order help lists
// them. Start-up adds them before anything can run a command.
#pragma once

void AddGameCommands();
