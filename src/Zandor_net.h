// The game's side of a network match over a socket: the server's address, the handshake,
// the connection and the client's prediction fed each round, the step inputs sent, the
// server's commands taken, and the end with its reason. It draws, plays and prints nothing:
// the game and the headless client take its lines and its view. Its clock is the caller's.
//
// The net_fake settings put a modelled link (seeded, so a run can be repeated) on the
// session's own packets both ways: delay, jitter and loss as a far server would have them.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_chat.h"
#include "Zandor_cl.h"
#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/link_model.h"

// The words of the reliable commands the game and the server trade. The server prints a
// line in the console, or a chat line that the game window shows too; a client asks for a
// chat line with say, and for a new name with name.
constexpr std::string_view PrintPrefix = "print ";
constexpr std::string_view ChatPrefix = "chat ";
constexpr std::string_view SayPrefix = "say ";
constexpr std::string_view NamePrefix = "name ";

constexpr size_t MaxDatagramsPerRound = 1024;
constexpr int HighestFakeMilliseconds = 1000;
constexpr int HighestLossPercent = 100;
constexpr uint64_t FakeLinkSeed = 0x51525633;

struct NetFakes_t {
    int lagMs = 0, jitterMs = 0, lossPercent = 0;
};

enum class NetPhase { Idle, Connecting, Connected };

struct NetEvent_t {
    net::Milliseconds at = 0;
    std::string text;
};

struct NetSession_t {
    NetPhase phase = NetPhase::Idle;
    std::string target;  // as the player typed it, for reconnect
    std::string name;  // the player's, as the server was last asked for it
    plat::NetAddress_t server;
    plat::NetSocket_t socket;
    net::ClientHandshake_t handshake;
    net::Connection_t connection;
    Client_t client;
    NetFakes_t fakes;
    net::Link_t up, down;  // the datagrams on them name the server, whichever way they go
    net::Milliseconds connectedAt = 0, nextInputAt = 0;
    // Our latest packets by sequence: when each went and whether the server has said it came.
    struct Sent_t {
        net::Milliseconds at = 0;
        bool acknowledged = false;
    };
    std::array<Sent_t, 64> sent{};
    int pingMs = 0;
    ChatPace_t chatPace;  // its says and names
    uint64_t upSettled = 0, upLost = 0;          // packets past the window, and those never acknowledged
    uint32_t downFirst = 0, downLatest = 0;      // the server's sequences
    uint64_t downTaken = 0;
    std::vector<std::string> lines;  // for the console, in order
    std::vector<std::string> chat;   // for the game window as well
    std::vector<NetEvent_t> events;  // the connection's story, for the headless client's stats
};


// Resolves target (HOST or HOST:PORT, the port net::DefaultPort by default), opens a
// socket and starts the handshake; a session already running ends first. False, with the
// reason in the session's lines, when the address or the socket fails.
bool NetConnect(NetSession_t& session, std::string_view target, const std::string& name, net::Milliseconds now);
// The round the frame runs: the datagrams that came, the handshake or the connection fed,
// the steps due each with the input gather gives for it, and the packets due sent.
void NetRound(NetSession_t& session, net::Milliseconds now, const std::function<InputStep_t()>& gather);
// Our side ends the session: DISCONNECTs go to the server, the socket closes, reason in the lines.
void NetDisconnect(NetSession_t& session, const std::string& reason, net::Milliseconds now);
// What became of a chat line or a name for the server. The server takes them at its pace
// and drops what comes faster, so the session keeps to that pace itself.
enum class ChatVerdict { Sent, NotConnected, TooLong, TooSoon };
ChatVerdict NetSay(NetSession_t& session, std::string_view text, net::Milliseconds now);
// A new name, one NetNameFault finds nothing against: the server renames the player and
// tells everyone. Once sent, it is the session's name.
ChatVerdict NetRename(NetSession_t& session, const std::string& name, net::Milliseconds now);
// The fakes for packets from now on.
void SetNetFakes(NetSession_t& session, const NetFakes_t& fakes);

struct NetStatus_t {
    int pingMs = 0;
    double lossUp = 0, lossDown = 0;            // shares, 0 .. 1
    double bytesUpPerSecond = 0, bytesDownPerSecond = 0;  // with the IP and UDP headers
};
NetStatus_t NetStatusOf(const NetSession_t& session, net::Milliseconds now);
