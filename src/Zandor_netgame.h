// The game in a network match: its one session, run by the frame in place of the local
// steps while it lasts. The match drawn is the client's: the own player predicted, the
// others where the snapshots put them between two, the rockets flown on; its sounds come
// from the snapshots' events, and the server's lines go to the console, its chat lines
// and the deaths to the kill feed too. When the session ends, the single-player match
// comes back as it was left.
#pragma once
#include <cstdint>
#include <string>

struct NetSession_t;
NetSession_t& GameSession();

// Connecting or connected: the frame runs RunNetFrame instead of the local steps.
bool NetPlaying();
// While a session runs the tables hold the server's names: the player's own is the
// session's, which the name command changes. Null outside a session.
const std::string* SessionName();
// Starts a session to target as the local player's name; what it says goes to the console.
void StartGameSession(const std::string& target);
// For a program that must reach no network (the fuzz targets, whose command lines may name
// any host): from now on connect, reconnect and serverlist only say that network play is off.
void ForbidGameSessions();
// True once forbidden, after saying so in the console.
bool GameSessionsForbidden();
void EndGameSession(const std::string& reason);
// The frame's share while NetPlaying, at the real time now in seconds.
void RunNetFrame(double now);
// The session's clock: the application's, in milliseconds.
int64_t SessionNow();
