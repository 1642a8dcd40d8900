// The game's list of servers on the local network: serverlist searches over the frames of
// a second and then prints what answered, numbered; connect N joins the N-th of the last list.
#pragma once
#include <vector>

#include "net.h"
#include "net/server_query.h"

// Where serverlist sends its query: the broadcast on the game's port and this machine.
extern std::vector<plat::NetAddress_t> ServerListPlaces;

void StartServerList();
// The frame's share: the answers taken, and the list printed once the search is over.
void ServerListFrame();
// The server of number in the last list printed, null when there is none.
const net::FoundServer_t* ListedServer(int number);
