// The console's network commands: serverlist, connect, disconnect, reconnect, say, status and the
// fake link's settings, in a table of their own.
#pragma once

void AddNetCommands();
