// The server's clients over its socket: the answers to HELLO, CONNECT and LAN queries, one
// connection a person with its token, the match's messages each way, pings, silence, kicks
// and DISCONNECTs, and the few reliable commands a person may send (say, name). Every
// datagram is read by the net layer's bounded readers and checked against the sender's
// address before anything acts on it; none reaches the console's interpreter. The match is
// reached through Zandor_svgame alone.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Zandor_chat.h"
#include "Zandor_svgame.h"
#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/protocol.h"

// How often a client sends its inputs, as ACCEPT tells it: each packet carries every step
// not yet acknowledged, so a faster rate only sends the same steps again.
constexpr int ClientInputRate = 50;
// Datagrams taken at most in one drain: a flood cannot hold the step back for long.
constexpr size_t MaxDatagramsPerDrain = 1024;

constexpr char KickedReason[] = "Kicked by the server";
constexpr char TimedOutReason[] = "Timed out";
constexpr char QuitReason[] = "Server quit";
// What the server sends its clients' consoles (a chat line also goes to their kill feeds),
// and what a client may send it.
constexpr std::string_view PrintCommand = "print ";
constexpr std::string_view ChatCommand = "chat ";
constexpr std::string_view SayCommand = "say ";
constexpr std::string_view NameCommand = "name ";

using PrintLine = std::function<void(const std::string&)>;

struct SvPeer_t {
    bool active = false;
    plat::NetAddress_t address;
    net::Connection_t connection;
    net::Accept_t accept;  // sent again for a repeated CONNECT
    std::string name;
    // When each of our latest packets went, by sequence, for the ping its acknowledgement gives.
    std::array<net::Milliseconds, 64> sentAt{};
    uint32_t latestAck = 0;
    int ping = 0;  // milliseconds
    uint32_t refusedCommands = 0;
    ChatPace_t chat;  // its says and names, which go to everyone
};

struct SvNet_t {
    plat::NetSocket_t socket;
    net::SipKey_t secret{};
    net::HelloLimiter_t limiter;
    std::string name;  // for LAN queries
    std::array<SvPeer_t, ServerSlots> clients;  // by slot
    uint32_t refusedCommands = 0;  // every client's, those gone too
    PrintLine print;
};

// Binds the socket to local and draws the handshake's secrets. False, with the reason.
bool OpenServerNet(SvNet_t& server, const plat::NetAddress_t& local, std::string& error);
// Every client is sent QuitReason; the socket closes.
void CloseServerNet(SvNet_t& server);

// Answers or takes one datagram.
void TakeDatagram(SvNet_t& server, const plat::Datagram_t& datagram, net::Milliseconds now);
// Takes every datagram waiting, at most MaxDatagramsPerDrain.
void DrainServerSocket(SvNet_t& server, net::Milliseconds now);
// After a step that sends snapshots, every client gets its messages, a packet each.
void SendSnapshots(SvNet_t& server, net::Milliseconds now);
// A reliable command from the client in slot: say and name are acted on (those beyond the
// chat's pace dropped), anything else is refused and counted.
void TakeClientCommand(SvNet_t& server, int slot, const std::string& command, net::Milliseconds now);
// Clients silent for net::SilenceTimeout, or whose connection ended, are dropped.
void DropLostClients(SvNet_t& server, net::Milliseconds now);
// The client is sent reason in DISCONNECTs and its player leaves.
void DropClient(SvNet_t& server, int slot, const std::string& reason);
// A reliable command to every client.
void SendToAll(SvNet_t& server, const std::string& command);
// A line to every client's console (cut to what a reliable command holds), and to the
// server's too.
void TellClients(SvNet_t& server, const std::string& line);
void Announce(SvNet_t& server, const std::string& line);

int ConnectedClients(const SvNet_t& server);
