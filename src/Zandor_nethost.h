// The game as a server others join (host [PORT]): the dedicated server's units run in the
// game's process, on its frame, and the game plays its own match as a client of it over
// 127.0.0.1, its player kept in its slot. The server's match goes on from the
// single-player match: its island, its players with their scores, its bots in their
// slots. While the game hosts, its console shows the server's lines and takes the
// server's operator commands (status, kick, sv_bots, sv_snaprate); when hosting ends,
// every client is told "Server quit" and the single-player match comes back as it was left,
// as after any network game.
#pragma once
#include <cstdint>

bool Hosting();
// The port others join on; 0 while not hosting.
uint16_t HostedPort();
// The frame's share while hosting, at the real time now in seconds: the server's datagrams,
// its steps due and their snapshots, then the game's own session. Hosting ends with the
// session (the game's player kicked, or its connection lost).
void RunHostFrame(double now);
// The game's session ends, then the server: its clients are told "Server quit". Nothing
// while not hosting.
void StopHosting();
// host, and the server's commands the game's console takes while hosting.
void AddHostCommands();
