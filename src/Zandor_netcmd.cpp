/*
 * Gives the console its words for network play: finding, joining and leaving a game, chatting,
 * renaming, showing the connection's state and setting the fake link. Each handler gets the line's
 * words, with the arguments from w[1] on and an empty word for a missing one, checks them, and
 * acts on the one session GameSession() returns. Problems are printed where they are found, and
 * the CommandResult tells the interpreter how it went. The handlers reach the interpreter through
 * two tables, added separately because the order of the name row matters.
 */
#include "Zandor_netcmd.h"

#include <cstdio>

#include "Zandor_cmd.h"
#include "Zandor_con.h"
#include "Zandor_net.h"
#include "Zandor_netgame.h"
#include "Zandor_netlist.h"
#include "Zandor_words.h"

namespace {

// Prints the refusal itself, so a caller only has to return Failed. A session still Connecting
// does not pass.
bool Connected()
{
    if (GameSession().phase == NetPhase::Connected)
        return true;
    ConsolePrint("Not connected", true);
    return false;
}

// Takes a share, not a percentage: 0.0123 gives "1.2%".
std::string Percent(double share)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

// A kB is 1000 bytes here: 12345 gives "12.3 kB/s".
std::string Rate(double bytesPerSecond)
{
    char text[24];
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1000);
    return text;
}

// A fake's value shown, or set within 0 .. highest.
CommandResult FakeSetting(const std::string& name, const Words& w, int highest, int NetFakes_t::*field)
{
    // One field of a copy is changed and the whole set handed back, so the other fakes keep their
    // values.
    NetFakes_t fakes = GameSession().fakes;
    if (w[1].empty()) {
        ConsolePrint(name + "=" + std::to_string(fakes.*field), true);
        return CommandResult::Shown;
    }
    // The order matters: only digits, and at most four of them, reach stoi, which would throw on
    // other text or on a number too large. So "0050" is 50, while "00050" is refused.
    if (!IsDigits(w[1]) || w[1].size() > 4 || std::stoi(w[1]) > highest) {
        ConsolePrint("Must be between [0; " + std::to_string(highest) + "]", true);
        return CommandResult::Failed;
    }
    fakes.*field = std::stoi(w[1]);
    SetNetFakes(GameSession(), fakes);
    return CommandResult::Done;
}

// A number alone is a line of the last server list, not a host.
CommandResult Connect(const Words& w)
{
    if (w[1].empty()) {
        ConsolePrint("CONNECT [HOST[:PORT] | N]", true);
        return CommandResult::Failed;
    }
    if (!IsDigits(w[1])) {
        StartGameSession(w[1]);
        return CommandResult::Done;
    }
    // More than four digits cannot be a listed line and would risk an overflow in stoi; they end
    // in the same message as a number not in the list.
    const net::FoundServer_t* server = w[1].size() <= 4 ? ListedServer(std::stoi(w[1])) : nullptr;
    if (!server) {
        ConsolePrint("No server " + w[1] + " in the list", true);
        return CommandResult::Failed;
    }
    // The address goes on as text, the form a typed host has, not as a line number that a newer
    // list could give to another server.
    StartGameSession(plat::AddressText(server->address));
    return CommandResult::Done;
}

// Done means the search was started, not that a server was found.
CommandResult ServerList(const Words&)
{
    StartServerList();
    return CommandResult::Done;
}

CommandResult Disconnect(const Words&)
{
    if (!NetPlaying()) {
        ConsolePrint("Not connected", true);
        return CommandResult::Failed;
    }
    EndGameSession("Disconnected");
    return CommandResult::Done;
}

CommandResult Reconnect(const Words&)
{
    // The target outlives its session, since closing does not clear it. NetConnect stores it only
    // once the address and socket have worked.
    if (GameSession().target.empty()) {
        ConsolePrint("No server to reconnect to", true);
        return CommandResult::Failed;
    }
    StartGameSession(GameSession().target);
    return CommandResult::Done;
}

// Shared by say and name, which also share one pace. Success prints nothing.
CommandResult SentToServer(ChatVerdict verdict)
{
    if (verdict == ChatVerdict::TooLong)
        ConsolePrint("Too long to send", true);
    else if (verdict == ChatVerdict::TooSoon)
        ConsolePrint("Too soon: the server takes one chat line or name a second", true);
    else if (verdict == ChatVerdict::NotConnected)
        ConsolePrint("Not connected", true);
    return verdict == ChatVerdict::Sent ? CommandResult::Done : CommandResult::Failed;
}

// The interpreter splits a line into at most four arguments: they go as one text.
CommandResult Say(const Words& w)
{
    std::string text;
    // Words are joined by single spaces up to the first empty one: "hi" and "all" become "hi all".
    for (size_t i = 1; i < w.size() && !w[i].empty(); ++i)
        text += (text.empty() ? "" : " ") + w[i];
    if (text.empty()) {
        ConsolePrint("SAY [TEXT]", true);
        return CommandResult::Failed;
    }
    if (!Connected())
        return CommandResult::Failed;
    return SentToServer(NetSay(GameSession(), text, SessionNow()));
}

// In a network game the tables hold the server's names: the player's new one goes to the
// server, which renames the player and tells everyone. A name the server would not show as
// it is, is refused here.
CommandResult RenameInSession(const Words& w)
{
    if (w[1].empty()) {
        ConsolePrint("NAME [YOUR NAME]", true);
        return CommandResult::Failed;
    }
    // The handshake already carries the name it was started with, so a change now would not reach
    // the server through it.
    if (GameSession().phase == NetPhase::Connecting) {
        ConsolePrint("Connecting: change the name once connected", true);
        return CommandResult::Failed;
    }
    // NetRename does not check the name itself, so it must be done before the call.
    if (const std::string fault = NetNameFault(w[1]); !fault.empty()) {
        ConsolePrint(fault, true);
        return CommandResult::Failed;
    }
    return SentToServer(NetRename(GameSession(), w[1], SessionNow()));
}

// While connecting only the address is shown: the figures are measured from the moment the server
// accepts.
CommandResult Status(const Words&)
{
    if (GameSession().phase == NetPhase::Connecting) {
        ConsolePrint("Connecting to " + plat::AddressText(GameSession().server), true);
        return CommandResult::Shown;
    }
    if (!Connected())
        return CommandResult::Failed;
    // One snapshot serves both lines below, so their figures belong to the same moment.
    const NetStatus_t status = NetStatusOf(GameSession(), SessionNow());
    ConsolePrint("Connected to " + plat::AddressText(GameSession().server) + " in slot " +
                     std::to_string(GameSession().client.slot), false);
    ConsolePrint("Ping " + std::to_string(status.pingMs) + " ms, loss " + Percent(status.lossUp) + " up, " +
                     Percent(status.lossDown) + " down", false);
    ConsolePrint("Bandwidth " + Rate(status.bytesUpPerSecond) + " up, " + Rate(status.bytesDownPerSecond) + " down",
                 true);
    return CommandResult::Shown;
}

// Reconnect and net_fakejitter have no help text of their own; the row above each describes both.
// The null condition leaves these words open outside a network game too, so handlers that need a
// session test for it themselves.
const Command_t NetCommands[] = {
    {{"serverlist"},     Reach::Player, nullptr, ServerList, "   ServerList - find the games on the local network;"},
    {{"connect"},        Reach::Match,  nullptr, Connect,    "   Connect [host[:port] | n] - join a network game;"},
    {{"disconnect"},     Reach::Player, nullptr, Disconnect, "   Disconnect (Reconnect) - leave it (join it again);"},
    {{"reconnect"},      Reach::Match,  nullptr, Reconnect},
    {{"say"},            Reach::Player, nullptr, Say,        "   Say [text] - send a chat line;"},
    {{"status"},         Reach::Player, nullptr, Status,     "   Status - ping, loss and bandwidth of the network game;"},
    {{"net_fakelag"},    Reach::Player, nullptr,
     [](const Words& w) { return FakeSetting("net_fakelag", w, HighestFakeMilliseconds, &NetFakes_t::lagMs); },
     "   net_fakelag [ms] (net_fakejitter [ms]) - delay packets;"},
    {{"net_fakejitter"}, Reach::Player, nullptr,
     [](const Words& w) { return FakeSetting("net_fakejitter", w, HighestFakeMilliseconds, &NetFakes_t::jitterMs); }},
    {{"net_fakeloss"},   Reach::Player, nullptr,
     [](const Words& w) { return FakeSetting("net_fakeloss", w, HighestLossPercent, &NetFakes_t::lossPercent); },
     "   net_fakeloss [percent] - lose own packets;"},
};

// Ahead of the settings' rows, which take the word outside a network game.
const Command_t SessionCommands[] = {
    {{"name"}, Reach::Match, NetPlaying, RenameInSession, {}, InFiles | InSteps},
};

}  // namespace

// Must run before the settings add their rows, or their name would be found first during a network
// game.
void AddSessionCommands()
{
    AddCommands(SessionCommands);
}

void AddNetCommands()
{
    AddCommands(NetCommands);
}
