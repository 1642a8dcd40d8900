/*
 * Spreads a server search over frames: StartServerList begins it, ServerListFrame takes answers
 * until the search is over and then prints them, and ListedServer finds a number in that list.
 */
#include "Zandor_netlist.h"

#include "Zandor_con.h"
#include "Zandor_netfind.h"
#include "Zandor_netgame.h"

std::vector<plat::NetAddress_t> ServerListPlaces = LanQueryPlaces(net::DefaultPort);

namespace {

LanSearch_t Search;
net::ServerSearch_t LastList;

}  // namespace

void StartServerList()
{
    if (GameSessionsForbidden())
        return;
    std::string error;
    if (!StartLanSearch(Search, ServerListPlaces, SessionNow(), error))
        ConsolePrint(error, true);
}

void ServerListFrame()
{
    if (!LanSearchRound(Search, SessionNow()))
        return;
    // Replaced only by a finished search, so numbers still mean the printed list meanwhile.
    LastList = Search.search;
    const std::vector<std::string> lines = net::ServerListLines(LastList);
    if (lines.empty())
        ConsolePrint("No servers found", true);
    for (size_t i = 0; i < lines.size(); ++i)
        ConsolePrint(lines[i], i + 1 == lines.size());
}

const net::FoundServer_t* ListedServer(int number)
{
    return net::FoundServerNumber(LastList, number);
}
