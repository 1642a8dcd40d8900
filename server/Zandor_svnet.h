// The server's clients over its socket: the answers to HELLO, CONNECT and LAN queries, one
// connection a person with its token, the packets each way at the snapshot rate, pings,
// silence, kicks and DISCONNECTs. Every datagram is read by the net layer's bounded readers
// and checked against the sender's address before anything acts on it; none reaches the
// console's interpreter. The match is reached through Zandor_svgame alone.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Zandor_svgame.h"
#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/protocol.h"

constexpr int DefaultSnapshotRate = 50;
constexpr int LowestSnapshotRate = 20;
constexpr int HighestSnapshotRate = 100;
// How often a client sends its inputs, as ACCEPT tells it.
constexpr int ClientInputRate = 100;
// Datagrams taken at most in one drain: a flood cannot hold the step back for long.
constexpr size_t MaxDatagramsPerDrain = 1024;

constexpr char KickedReason[] = "Kicked by the server";
constexpr char TimedOutReason[] = "Timed out";
constexpr char QuitReason[] = "Server quit";

using PrintLine = std::function<void(const std::string&)>;

struct SvClient_t {
    bool active = false;
    plat::NetAddress_t address;
    net::Connection_t connection;
    net::Accept_t accept;  // sent again for a repeated CONNECT
    std::string name;
    net::Milliseconds nextSend = 0;
    // When each of our latest packets went, by sequence, for the ping its acknowledgement gives.
    std::array<net::Milliseconds, 64> sentAt{};
    uint32_t latestAck = 0;
    int ping = 0;  // milliseconds
};

struct SvNet_t {
    plat::NetSocket_t socket;
    net::SipKey_t secret{};
    net::HelloLimiter_t limiter;
    std::string name;  // for LAN queries
    int snapshotRate = DefaultSnapshotRate;
    std::array<SvClient_t, ServerSlots> clients;  // by slot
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
// Each client whose turn has come at the snapshot rate gets its packet.
void SendDuePackets(SvNet_t& server, net::Milliseconds now);
// Clients silent for net::SilenceTimeout, or whose connection ended, are dropped.
void DropLostClients(SvNet_t& server, net::Milliseconds now);
// The client is sent reason in DISCONNECTs and its player leaves.
void DropClient(SvNet_t& server, int slot, const std::string& reason);
// A reliable command to every client.
void SendToAll(SvNet_t& server, const std::string& command);

int ConnectedClients(const SvNet_t& server);
