#include "Zandor_netcmd.h"

#include <cstdio>

#include "Zandor_net.h"
#include "Zandor_netgame.h"

namespace {

bool Connected()
{
    if (GameSession().phase == NetPhase::Connected)
        return true;
    ConsolePrint("Not connected", true);
    return false;
}

std::string Percent(double share)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

std::string Rate(double bytesPerSecond)
{
    char text[24];
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1000);
    return text;
}

// A fake's value shown, or set within 0 .. highest.
void FakeSetting(const std::string& name, const Words& w, int highest, int NetFakes_t::*field)
{
    NetFakes_t fakes = GameSession().fakes;
    if (w[1].empty()) {
        ConsolePrint(name + "=" + std::to_string(fakes.*field), true);
        return;
    }
    if (!IsDigits(w[1]) || w[1].size() > 4 || std::stoi(w[1]) > highest) {
        ConsolePrint("Must be between [0; " + std::to_string(highest) + "]", true);
        return;
    }
    fakes.*field = std::stoi(w[1]);
    SetNetFakes(GameSession(), fakes);
}

}  // namespace

void ConnectCommand(const Words& w)
{
    if (w[1].empty())
        ConsolePrint("CONNECT [HOST[:PORT]]", true);
    else
        StartGameSession(w[1]);
}

void DisconnectCommand()
{
    if (!NetPlaying())
        ConsolePrint("Not connected", true);
    else
        EndGameSession("Disconnected");
}

void ReconnectCommand()
{
    if (GameSession().target.empty())
        ConsolePrint("No server to reconnect to", true);
    else
        StartGameSession(GameSession().target);
}

// The interpreter splits a line into at most four arguments: they go as one text.
void SayCommand(const Words& w)
{
    std::string text;
    for (size_t i = 1; i < w.size() && !w[i].empty(); ++i)
        text += (text.empty() ? "" : " ") + w[i];
    if (text.empty())
        ConsolePrint("SAY [TEXT]", true);
    else if (Connected() && !NetSay(GameSession(), text))
        ConsolePrint("Too long to send", true);
}

void StatusCommand()
{
    if (GameSession().phase == NetPhase::Connecting) {
        ConsolePrint("Connecting to " + plat::AddressText(GameSession().server), true);
        return;
    }
    if (!Connected())
        return;
    const NetStatus_t status = NetStatusOf(GameSession(), SessionNow());
    ConsolePrint("Connected to " + plat::AddressText(GameSession().server) + " in slot " +
                     std::to_string(GameSession().client.slot), false);
    ConsolePrint("Ping " + std::to_string(status.pingMs) + " ms, loss " + Percent(status.lossUp) + " up, " +
                     Percent(status.lossDown) + " down", false);
    ConsolePrint("Bandwidth " + Rate(status.bytesUpPerSecond) + " up, " + Rate(status.bytesDownPerSecond) + " down",
                 true);
}

void FakeLagCommand(const Words& w)
{
    FakeSetting("net_fakelag", w, HighestFakeMilliseconds, &NetFakes_t::lagMs);
}

void FakeJitterCommand(const Words& w)
{
    FakeSetting("net_fakejitter", w, HighestFakeMilliseconds, &NetFakes_t::jitterMs);
}

void FakeLossCommand(const Words& w)
{
    FakeSetting("net_fakeloss", w, HighestLossPercent, &NetFakes_t::lossPercent);
}
