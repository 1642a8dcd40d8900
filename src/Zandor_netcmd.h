// The console's network commands: serverlist, connect, disconnect, reconnect, say, status and the
// fake link's settings, in a table of their own.
#pragma once

void AddNetCommands();
// The commands that act otherwise in a network game (name), added before the settings.
void AddSessionCommands();
